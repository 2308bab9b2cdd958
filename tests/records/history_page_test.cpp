// The records page on the program bench: "导出CSV" writes each export whole
// under a name of its own, or nothing and says why; the tolerance box keeps
// the value in force through anything that is not a tolerance.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fixtures/program_bench.h"
#include "records/calibration_history.h"
#include "records/history_csv.h"
#include "records/history_page.h"
#include "sample_entry.h"

namespace {

namespace fs = std::filesystem;

std::string contentOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct RecordsPage : ::testing::Test {
    RecordsPage() { bench.startUp(); }
    rm::records::HistoryStore& history() { return *dynamic_cast<rm::records::HistoryStore*>(bench.links().database().store()); }
    fs::path reports() const { return bench.folder.path() / rm::records::kReportsFolder; }
    std::size_t filesInReports() const
    {
        std::error_code ec;
        std::size_t n = 0;
        for (auto it = fs::directory_iterator(reports(), ec); !ec && it != fs::directory_iterator(); ++it) ++n;
        return n;
    }
    rmtest::ProgramBench bench;
};

// Two exports one after the other (within one second, most often): two
// files, each with the whole list.
TEST_F(RecordsPage, TwoExportsGiveTwoWholeFiles)
{
    ASSERT_TRUE(history().append(rmtest::sampleEntry("1A2B3C4D")));
    ASSERT_TRUE(history().append(rmtest::sampleEntry("5E6F7A8B")));
    bench.button("Command_hist_find").click();
    const std::string expected = rm::records::historyCsv(rm::records::recordsOf(history(), history().list("", rm::records::kListLimit)));

    std::vector<std::string> paths;
    for (int i = 0; i < 2; ++i) {
        bench.button("Command_hist_csv").click();
        const std::string status = bench.status();
        ASSERT_EQ(status.rfind(rm::records::kStatusCsvWritten, 0), 0u) << status;
        paths.push_back(status.substr(std::string(rm::records::kStatusCsvWritten).size()));
        EXPECT_EQ(contentOf(paths.back()), expected);
    }
    EXPECT_NE(paths[0], paths[1]);
    EXPECT_EQ(filesInReports(), 2u);
}

// Nothing listed, or a folder that cannot be made: no file, and the status
// bar says so.
TEST_F(RecordsPage, AnExportThatWritesNothingSaysSo)
{
    struct Case {
        const char* name;
        bool entries;
        bool reportsIsAFile;
        const char* status;  // how the status begins
    };
    const Case cases[] = {
        {"nothing listed", false, false, rm::records::kStatusNothingToExport},
        {"\"reports\" is a file", true, true, rm::records::kStatusCsvFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.entries) {
            ASSERT_TRUE(history().append(rmtest::sampleEntry("1A2B3C4D")));
        }
        if (c.reportsIsAFile) bench.writeFile(rm::records::kReportsFolder, "not a folder");
        bench.button("Command_hist_find").click();
        bench.button("Command_hist_csv").click();
        EXPECT_EQ(bench.status().rfind(c.status, 0), 0u) << bench.status();
        EXPECT_EQ(filesInReports(), 0u);
        if (c.reportsIsAFile) {
            EXPECT_EQ(bench.readFile(rm::records::kReportsFolder), "not a folder");
        }
    }
    EXPECT_EQ(std::string(rm::records::kStatusNothingToExport), "没有可导出的记录");
}

// What the box takes, typed a key at a time, and what "quality.ini" gives
// when it holds the same text: a number above 0 and at most 10, else the
// value in force (here the default) stays.
TEST_F(RecordsPage, TheToleranceIsANumberWithLimits)
{
    struct Case {
        const char* text;
        double inForce;
    };
    const Case cases[] = {{"200", 0.05}, {"-1", 0.05},  {"0", 0.05},      {"abc", 0.05},
                          {"10", 10.0},  {"0.05", 0.05}, {"10.0001", 0.05}, {"0.2", 0.2}};
    auto& box = bench.box("Text_hist_tol");
    auto& elsewhere = bench.box("Text_hist_id");
    const std::string limits = "容差须大于0且不超过10 %FS，仍按 ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // From the default again.
        box.setFocus();
        box.setText("0.05");
        elsewhere.setFocus();
        ASSERT_EQ(rm::records::QualitySettings(bench.folder.str()).tolerancePercent(), 0.05);

        box.setFocus();
        box.setText("");
        const std::string text = c.text;
        for (std::size_t n = 1; n <= text.size(); ++n) box.setText(text.substr(0, n));
        const std::string said = bench.status();
        if (c.inForce == 0.05 && text != "0.05") {
            EXPECT_EQ(said, limits + "0.05 %FS");
            EXPECT_EQ(box.text(), text) << "left to the operator while typing";
        } else {
            EXPECT_EQ(said.find("容差"), std::string::npos) << said;
        }
        elsewhere.setFocus();
        EXPECT_EQ(box.text(), rm::records::plainNumber(c.inForce));
        EXPECT_EQ(rm::records::QualitySettings(bench.folder.str()).tolerancePercent(), c.inForce);

        TempFolder folder;
        std::ofstream(folder.file(rm::records::kQualitySettingsFile), std::ios::binary) << "tolerance=" << text << "\r\n";
        EXPECT_EQ(rm::records::QualitySettings(folder.str()).tolerancePercent(), c.inForce);
    }
}

// The meter's uncertainty and the station sit beside the tolerance: read
// from the file, and kept when the tolerance is written again.
TEST(QualitySettingsFile, KeepsTheUncertaintyAndTheStationBesideTheTolerance)
{
    TempFolder folder;
    const std::string file = folder.file(rm::records::kQualitySettingsFile);
    std::ofstream(file, std::ios::binary) << "tolerance=0.1\r\nuncertainty=0.02\r\nstation=QA-1\r\n";
    rm::records::QualitySettings settings(folder.str());
    EXPECT_EQ(settings.uncertaintyPercent(), 0.02);
    EXPECT_EQ(settings.station(), "QA-1");
    ASSERT_TRUE(settings.setTolerancePercent(0.2));
    const rm::records::QualitySettings reread(folder.str());
    EXPECT_EQ(reread.tolerancePercent(), 0.2);
    EXPECT_EQ(reread.uncertaintyPercent(), 0.02);
    EXPECT_EQ(reread.station(), "QA-1");

    // No station set: the host name; an uncertainty below 0 gives 0.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "uncertainty=-1\n";
    const rm::records::QualitySettings plain(folder.str());
    EXPECT_EQ(plain.uncertaintyPercent(), 0.0);
    EXPECT_EQ(plain.station(), rm::records::hostName());
}

}  // namespace

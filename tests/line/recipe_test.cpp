// The production-line recipe: the sample as shipped, the values a good recipe
// gives, and every kind of mistake named with its line and key.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "line/recipe.h"

namespace {

using rm::line::parseRecipe;
using rm::line::RecipeResult;

// One line a key; the line numbers are those the messages below name.
const std::string kGood = R"(edition = "RM38V104"
[output]
target = "电流"
low = 4.0
high = 20.0
[points]
temperature_count = 2
pressure_count = 3
temperatures = [25.0, 60.0]
standard_values = [4.0, 12.0, 20.0]
pressures = [0.0, 50.0, 100.0]
[settle]
counts = 20
reads = 5
time_limit = 120
[[stations]]
port = "COM3"
[[stations]]
port = "/dev/ttyUSB0"
label = "B"
)";

// kGood with the first of each `from` replaced by its `to`, in turn.
std::string changed(std::initializer_list<std::pair<std::string, std::string>> edits)
{
    // Works on a copy, so kGood stays as written for the other cases. The edits run one after
    // another on the same text, and a later `from` is searched for in what the earlier ones left.
    std::string text = kGood;
    for (const auto& [from, to] : edits) {
        const std::size_t at = text.find(from);
        // A `from` that is not in the text fails the test and names itself. Without this a case
        // would quietly run on the unedited recipe after kGood is reworded.
        EXPECT_NE(at, std::string::npos) << from;
        // The guard is needed because EXPECT_NE lets the function go on, and std::string::replace
        // throws std::out_of_range when given npos.
        if (at != std::string::npos) text.replace(at, from.size(), to);
    }
    return text;
}
// The form for a single edit, handed to the list version so that both share the same check for
// text that is not found.
std::string changed(const std::string& from, const std::string& to) { return changed({{from, to}}); }

// The rendered messages in the order they were reported. Comparisons against this vector therefore
// fail on an extra, a missing or a reordered message.
std::vector<std::string> texts(const RecipeResult& r)
{
    std::vector<std::string> out;
    for (const auto& e : r.errors) out.push_back(e.text());
    return out;
}

// Port numbers run from COM1 to COMn, so no two stations share a port and the count is the one
// thing wrong when n is too large. The table headers close any table before them, so the result
// can be appended to the cut-off head of kGood.
std::string stations(int n)
{
    std::string out;
    for (int i = 1; i <= n; ++i) out += "[[stations]]\nport = \"COM" + std::to_string(i) + "\"\n";
    return out;
}

TEST(Recipe, TheSampleLineOfFourStations)
{
    // RM_RECIPES_DIR has to be a string literal, as it is joined to the file name by literal
    // concatenation.
    const RecipeResult r = rm::line::loadRecipe(RM_RECIPES_DIR "/line-4.toml");
    // Stops the test here on failure, because the next line dereferences the optional recipe. The
    // conditional keeps front() from being called on an empty error list.
    ASSERT_TRUE(r.ok()) << (r.errors.empty() ? "" : r.errors.front().text());
    const rm::line::Recipe& recipe = *r.recipe;
    EXPECT_EQ(recipe.edition, "RM38V104");
    EXPECT_EQ(recipe.target, "电流");
    EXPECT_EQ(recipe.targetCode, 1);
    EXPECT_EQ(recipe.unit(), "mA");
    EXPECT_EQ(recipe.low, 4.0);
    EXPECT_EQ(recipe.high, 20.0);
    EXPECT_EQ(recipe.temperatureCount, 2);
    EXPECT_EQ(recipe.pressureCount, 2);
    // The outer parentheses keep the commas inside the braces from being read as separators of
    // macro arguments.
    EXPECT_EQ(recipe.temperatures, (std::vector<double>{25.0, 60.0}));
    EXPECT_EQ(recipe.standardValues, (std::vector<double>{4.0, 20.0}));
    EXPECT_EQ(recipe.pressuresKpa, (std::vector<double>{0.0, 100.0}));
    EXPECT_EQ(recipe.settleCounts, 20);
    EXPECT_EQ(recipe.settleReads, 5);
    EXPECT_EQ(recipe.settleSeconds, 120.0);
    // The tolerance in output units is a percentage of the span: 20 - 4 = 16 mA, and 0.05 % of
    // that is 0.008 mA. It is compared with a margin because the value is computed, while the
    // limits above are read straight from the text.
    EXPECT_NEAR(recipe.tolerance(), 0.008, 1e-12);
    // Must stop on a wrong count, since stations[3] is read below. That index is the fourth
    // station, counted from 0 here but from 1 in the error messages.
    ASSERT_EQ(recipe.stations.size(), 4u);
    EXPECT_EQ(recipe.stations[3].port, "COM6");
    EXPECT_EQ(recipe.stations[3].label, "工位4");
}

TEST(Recipe, WhatAGoodRecipeGives)
{
    struct Case {
        std::string text;
        std::string target;
        int code;
        std::string unit;
        double tolerancePercent;
    };
    // A table such as [as_left] can be appended to kGood because its header ends the last
    // [[stations]] entry. Whole numbers such as "low = 0" are accepted where a decimal is
    // expected. In the last case the pressures 50, 0, 100 go with 12, 4, 20; put in order of
    // pressure the outputs are 4, 12, 20, which still only rises, so the recipe is good.
    const Case cases[] = {
        {kGood, "电流", 1, "mA", 0.05},
        {changed("RM38V104", "RM38V102") + "[as_left]\ntolerance = 0.1\n", "电流", 1, "mA", 0.1},
        {changed({{"电流", "10V"}, {"low = 4.0", "low = 0"}, {"high = 20.0", "high = 10"},
                  {"[4.0, 12.0, 20.0]", "[0.0, 5.0, 10.0]"}}),
         "10V", 3, "V", 0.05},
        {changed({{"RM38V104", "RM38V102"}, {"电流", "3V绝对"}, {"low = 4.0", "low = 0.3"}, {"high = 20.0", "high = 3.3"},
                  {"[4.0, 12.0, 20.0]", "[0.3, 1.8, 3.3]"}}),
         "3V绝对", 4, "V", 0.05},
        // An inverted output, and columns in any order of pressure.
        {changed("[4.0, 12.0, 20.0]", "[20.0, 12.0, 4.0]"), "电流", 1, "mA", 0.05},
        {changed({{"[4.0, 12.0, 20.0]", "[12.0, 4.0, 20.0]"}, {"[0.0, 50.0, 100.0]", "[50.0, 0.0, 100.0]"}}) +
             "[as_left]\ntolerance = 10\n",
         "电流", 1, "mA", 10},
    };
    for (const Case& c : cases) {
        const RecipeResult r = parseRecipe(c.text);
        ASSERT_TRUE(r.ok()) << c.text << (r.errors.empty() ? "" : r.errors.front().text());
        EXPECT_EQ(r.recipe->target, c.target);
        EXPECT_EQ(r.recipe->targetCode, c.code) << c.target;
        EXPECT_EQ(r.recipe->unit(), c.unit) << c.target;
        EXPECT_EQ(r.recipe->tolerancePercent, c.tolerancePercent) << c.target;
    }
    // A COM name is brought to upper case, while a device path is kept as typed. A station without
    // a label gets an empty one, not an error.
    const RecipeResult r = parseRecipe(changed("\"COM3\"", "\"com3\""));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.recipe->stations[0].port, "COM3");
    EXPECT_EQ(r.recipe->stations[0].label, "");
    EXPECT_EQ(r.recipe->stations[1].port, "/dev/ttyUSB0");
    EXPECT_EQ(r.recipe->pressuresKpa, (std::vector<double>{0.0, 50.0, 100.0}));
    EXPECT_TRUE(r.recipe->checkPressuresKpa.empty()) << "by default, per cent of the output";

    // The check points may lie between the calibration points: 25 and 75 kPa fall between 0, 50
    // and 100, and 40 ℃ between 25 and 60.
    const RecipeResult checks = parseRecipe(kGood + "[as_left]\ncheck_pressures = [25.0, 75.0]\ncheck_temperatures = [40.0]\n");
    ASSERT_TRUE(checks.ok()) << checks.errors.front().text();
    EXPECT_EQ(checks.recipe->checkPressuresKpa, (std::vector<double>{25.0, 75.0}));
    EXPECT_EQ(checks.recipe->checkTemperatures, (std::vector<double>{40.0}));
}

TEST(Recipe, EachMistakeIsNamedWithItsLineAndKey)
{
    // The full list of messages expected, in order. An empty list marks a text that is not valid
    // TOML, which the loop below judges differently.
    struct Case {
        std::string text;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {changed("\"/dev/ttyUSB0\"", "\"com3\""), {"配方第 19 行 stations[2].port：端口重复"}},
        {changed("\"/dev/ttyUSB0\"", "\"ttyUSB0\""),
         {"配方第 19 行 stations[2].port：端口应为 COMn 或设备路径（如 /dev/ttyUSB0）"}},
        {changed("port = \"COM3\"", "port = \"COM3\"\nlabel = \"B\""), {"配方第 21 行 stations[2].label：标签重复"}},
        {changed("RM38V104", "RM38V103"), {"配方第 1 行 edition：版本应为 RM38V104 或 RM38V102"}},
        {changed("电流", "3V绝对"), {"配方第 3 行 output.target：RM38V104 没有输出目标“3V绝对”"}},
        {changed({{"RM38V104", "RM38V102"}, {"电流", "PT100"}}),
         {"配方第 3 行 output.target：RM38V102 没有输出目标“PT100”"}},
        {changed("high = 20.0", "high = 3.0"), {"配方第 5 行 output.high：应大于 low"}},
        {changed("high = 20.0", "high = 25"), {"配方第 5 行 output.high：应在 0 到 24 mA 之间"}},
        {changed("low = 4.0", "low = -1"), {"配方第 4 行 output.low：应在 0 到 24 mA 之间"}},
        // Both 5 V outputs span 5.03 V, as the board does.
        {changed({{"电流", "5V绝对"}, {"low = 4.0", "low = 0.5"}, {"high = 20.0", "high = 5.1"}}),
         {"配方第 5 行 output.high：应在 0 到 5.03 V 之间"}},
        {changed("temperature_count = 2", "temperature_count = 4"),
         {"配方第 7 行 points.temperature_count：应为 1 到 3"}},
        {changed("pressure_count = 3", "pressure_count = 1"), {"配方第 8 行 points.pressure_count：应为 2 到 4"}},
        {changed("[25.0, 60.0]", "[25.0]"), {"配方第 9 行 points.temperatures：应有 2 个数值"}},
        {changed("[25.0, 60.0]", "[25.0, 160.0]"),
         {"配方第 9 行 points.temperatures[2]：温度超出温箱范围 -55 到 150 ℃"}},
        {changed("[25.0, 60.0]", "[nan, 60.0]"), {"配方第 9 行 points.temperatures[1]：应为有限数值"}},
        {changed("[4.0, 12.0, 20.0]", "[4.0, 12.0, 200.0]"),
         {"配方第 10 行 points.standard_values[3]：标准值应在 low 与 high 之间（4 到 20）"}},
        {changed("[0.0, 50.0, 100.0]", "[0.0, \"50\", 100.0]"), {"配方第 11 行 points.pressures[2]：应为数值"}},
        {changed("[0.0, 50.0, 100.0]", "[0.0, 100.0]"), {"配方第 11 行 points.pressures：应有 3 个数值"}},
        {changed("counts = 20", "counts = 0"), {"配方第 13 行 settle.counts：应为 1 到 8388608"}},
        {changed("counts = 20", "counts = 2.5"), {"配方第 13 行 settle.counts：应为整数"}},
        {changed("reads = 5", "reads = 1"), {"配方第 14 行 settle.reads：应为 2 到 10000"}},
        {changed("time_limit = 120", "time_limit = 0"), {"配方第 15 行 settle.time_limit：应大于 0 秒，最多 3600 秒"}},
        {changed("time_limit = 120", "time_limit = 1e10"),
         {"配方第 15 行 settle.time_limit：应大于 0 秒，最多 3600 秒"}},
        {changed("counts = 20", "counts = 9000000"), {"配方第 13 行 settle.counts：应为 1 到 8388608"}},
        {kGood + "[as_left]\ntolerance = 0\n", {"配方第 22 行 as_left.tolerance：应大于 0，最多 10 %"}},
        {kGood + "[as_left]\ntolerance = 1000\n", {"配方第 22 行 as_left.tolerance：应大于 0，最多 10 %"}},
        {kGood + "[as_left]\ncheck_pressures = [25.0, 200000.0]\n",
         {"配方第 22 行 as_left.check_pressures[2]：超出台架范围 -100 到 100000 kPa"}},
        {kGood + "[as_left]\ncheck_pressures = []\n", {"配方第 22 行 as_left.check_pressures：应有 1 到 16 个数值"}},
        {kGood + "[as_left]\ncheck_temperatures = [40.0, 300.0]\n",
         {"配方第 22 行 as_left.check_temperatures[2]：超出台架范围 -55 到 150 ℃"}},
        // The RTD targets need a signal generator the line does not drive.
        {changed("target = \"电流\"", "target = \"PT100\""),
         {"配方第 3 行 output.target：生产线不能校准热电阻目标“PT100”（需信号发生器）"}},
        {changed("target = \"电流\"", "target = \"PT1000\""),
         {"配方第 3 行 output.target：生产线不能校准热电阻目标“PT1000”（需信号发生器）"}},
        // Pressures each once, on the bench; standard values in their order.
        {changed("[0.0, 50.0, 100.0]", "[50.0, 50.0, 100.0]"),
         {"配方第 11 行 points.pressures[2]：与 points.pressures[1] 压力相同"}},
        {changed("[0.0, 50.0, 100.0]", "[0.0, 50.0, 1e300]"),
         {"配方第 11 行 points.pressures[3]：压力超出台架范围 -100 到 100000 kPa"}},
        {changed("[0.0, 50.0, 100.0]", "[-200.0, 50.0, 100.0]"),
         {"配方第 11 行 points.pressures[1]：压力超出台架范围 -100 到 100000 kPa"}},
        {changed("[4.0, 12.0, 20.0]", "[4.0, 20.0, 20.0]"),
         {"配方第 10 行 points.standard_values：两列标准值相同（points.standard_values[2]、points.standard_values[3]）"}},
        {changed("[4.0, 12.0, 20.0]", "[4.0, 20.0, 12.0]"),
         {"配方第 10 行 points.standard_values：标准值应随压力全部递增或全部递减"}},
        {changed("[0.0, 50.0, 100.0]", "[100.0, 50.0, 60.0]"),
         {"配方第 10 行 points.standard_values：标准值应随压力全部递增或全部递减"}},
        // Labels and device paths as a terminal can show them.
        {changed("label = \"B\"", "label = \"" + std::string(200000, 'x') + "\""),
         {"配方第 20 行 stations[2].label：标签过长（最多 32 个字符）"}},
        {changed("label = \"B\"", "label = \"B\\u0000C\""), {"配方第 20 行 stations[2].label：标签含有控制字符"}},
        {changed("label = \"B\"", "label = \"B\\u001b[2J\""), {"配方第 20 行 stations[2].label：标签含有控制字符"}},
        {changed("\"/dev/ttyUSB0\"", "\"/dev/tty\\u0000USB0\""),
         {"配方第 19 行 stations[2].port：设备路径含有控制字符"}},
        {changed("\"/dev/ttyUSB0\"", "\"/dev/" + std::string(300, 'x') + "\""),
         {"配方第 19 行 stations[2].port：设备路径过长（最多 255 个字符）"}},
        {changed("low = 4.0", "lo = 4.0"), {"配方第 4 行 output.lo：未知的键", "配方第 2 行 output.low：缺少此项"}},
        {"dac = false\n" + kGood, {"配方第 1 行 dac：未知的键"}},
        {changed("target = \"电流\"", "target = 电流"), {}},  // a syntax error, below
        {changed("[settle]\ncounts = 20\nreads = 5\ntime_limit = 120\n", ""), {"配方 settle：缺少此项"}},
        {kGood.substr(0, kGood.find("[[stations]]")), {"配方 stations：缺少工位，至少 1 个"}},
        {kGood.substr(0, kGood.find("[[stations]]")) + stations(9), {"配方第 16 行 stations：工位应为 1 到 8 个"}},
        {"stations = []\n" + kGood.substr(0, kGood.find("[[stations]]")), {"配方第 1 行 stations：工位应为 1 到 8 个"}},
        {changed("port = \"COM3\"", "port = 3"), {"配方第 17 行 stations[1].port：应为文字（加引号）"}},
    };
    for (const Case& c : cases) {
        const RecipeResult r = parseRecipe(c.text);
        EXPECT_FALSE(r.ok()) << c.text;
        // The syntax message carries further detail in its brackets, so just its beginning is
        // compared; rfind with position 0 is a starts-with test. The continue is needed because
        // the comparison below would hold the message against an empty list.
        if (c.errors.empty()) {
            ASSERT_EQ(r.errors.size(), 1u) << c.text;
            EXPECT_EQ(r.errors[0].text().rfind("配方第 3 行：格式错误（", 0), 0u) << r.errors[0].text();
            continue;
        }
        // Compares whole lists, so a follow-on message caused by the same mistake also fails the
        // case.
        EXPECT_EQ(texts(r), c.errors) << c.text;
    }
}

// The stations' ports against this computer: a COM number of the port
// map, or a device that exists.
TEST(Recipe, EveryStationPortIsMappedOrAnExistingDevice)
{
    // Parsing accepts these ports by their form alone; whether they exist is asked separately
    // below. The expectations need a computer that has /dev/null and no /dev/ttyUSB0.
    const RecipeResult r = parseRecipe(kGood + "[[stations]]\nport = \"COM17\"\n[[stations]]\nport = \"/dev/null\"\n");
    ASSERT_TRUE(r.ok()) << (r.errors.empty() ? "" : r.errors.front().text());
    // The port map is passed in as a predicate, so the test itself decides which COM numbers count
    // as mapped, here 3 alone.
    const auto onlyCom3 = [](int number) { return number == 3; };
    // The check returns a bare list of errors, wrapped in a result without a recipe so that
    // texts() can render it. COM3 and /dev/null pass, and the other two are reported in station
    // order.
    EXPECT_EQ(texts({std::nullopt, rm::line::checkStationPorts(*r.recipe, onlyCom3)}),
              (std::vector<std::string>{"配方第 19 行 stations[2].port：设备不存在：/dev/ttyUSB0",
                                        "配方第 22 行 stations[3].port：COM17 不在端口映射中（ports.conf）"}));
    const auto none = [](int) { return false; };
    // With nothing mapped COM3 fails too, giving three errors: COM3, /dev/ttyUSB0 and COM17.
    // Device paths do not depend on the map, so /dev/null still passes.
    EXPECT_EQ(rm::line::checkStationPorts(*r.recipe, none).size(), 3u);
}

TEST(Recipe, EveryMistakeAtOnceAndAFileThatCannotBeRead)
{
    const RecipeResult r = parseRecipe(changed({{"RM38V104", "RM38V999"}, {"reads = 5", "reads = 0"}}));
    EXPECT_EQ(texts(r), (std::vector<std::string>{"配方第 1 行 edition：版本应为 RM38V104 或 RM38V102",
                                                  "配方第 14 行 settle.reads：应为 2 到 10000"}));
    // An unreadable file comes back as an ordinary error in the result, not as an exception. It
    // has no line number, as there is no text to point into.
    const RecipeResult missing = rm::line::loadRecipe("/nonexistent/line.toml");
    EXPECT_EQ(texts(missing), std::vector<std::string>{"配方：无法读取配方文件 /nonexistent/line.toml"});
}

}  // namespace

// rigsim's bench window, offscreen: its controls set the bench and it shows
// what the bench holds, whoever changed it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSlider>

#include "bench_panel.h"
#include "fixtures/qt_application.h"

namespace {

// GoogleTest takes ownership of the environment and deletes it itself. Initialising a
// namespace-scope variable registers it before main runs the tests.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new rmtest::QtApplication);

class BenchPanelTest : public ::testing::Test {
protected:
    QApplication& app = rmtest::QtApplication::get();
    rmsim::Tool first, second;
    std::mutex guard;
    // The members are built in this order and destroyed in reverse, so the tools and the mutex
    // outlive the panel that works on them. A fresh rmsim::Bench over the same tool reads the same
    // state, which is how the tests look behind the panel.
    BenchPanel panel{{rmsim::Bench(first), rmsim::Bench(second)}, guard};
    const BenchPanel::BoardControls& board(std::size_t i) { return panel.boards().at(i); }
};

TEST_F(BenchPanelTest, ControlsSetTheBenchOfTheirOwnBoard)
{
    board(1).pressure->setValue(62.5);
    EXPECT_EQ(rmsim::Bench(second).pressureKpa(), 62.5);
    EXPECT_EQ(rmsim::Bench(first).pressureKpa(), 0.0);
    // The slider counts tenths of a kPa: 62.5 kPa stands at 625, and position 250 below sets 25.0
    // kPa.
    EXPECT_EQ(board(1).pressureSlider->value(), 625);
    board(0).pressureSlider->setValue(250);
    EXPECT_DOUBLE_EQ(rmsim::Bench(first).pressureKpa(), 25.0);
    board(0).temperature->setValue(-10.0);
    EXPECT_EQ(rmsim::Bench(first).temperature(), -10.0);
    board(0).faults.at(2)->setChecked(true);
    EXPECT_TRUE(rmsim::Bench(first).fault(rmsim::SensorFault::VinOpen));
    board(0).sensor->setCurrentIndex(2);
    board(0).ohms->setValue(1385.0);
    board(0).generator->setChecked(true);
    EXPECT_EQ(rmsim::Bench(first).sensorKind(), rmsim::SensorKind::Pt1000);
    EXPECT_EQ(rmsim::Bench(first).rtdOhms(), 1385.0);
    board(0).noise->setValue(2.0);
    EXPECT_EQ(first.chip().conditions().noiseCounts, 2.0);
}

TEST_F(BenchPanelTest, ShowsTheBenchAsItIsAndTheTrueOutput)
{
    rmsim::Bench(first).setPressureKpa(80.0);
    rmsim::Bench(first).setFault(rmsim::SensorFault::VipOpen);
    first.handle("AVS_VO3", 0);
    // The bench was changed without the panel, so the controls are brought up to date here before
    // they are read.
    panel.refresh();
    EXPECT_EQ(board(0).pressure->value(), 80.0);
    EXPECT_TRUE(board(0).faults.at(0)->isChecked());
    EXPECT_EQ(rmsim::Bench(first).pressureKpa(), 80.0) << "showing is not setting";
    EXPECT_TRUE(board(0).output->text().endsWith(" V"));
    EXPECT_TRUE(board(1).output->text().contains("mA"));
    EXPECT_TRUE(board(0).state->text().contains("faults vip-open"));
}

}  // namespace

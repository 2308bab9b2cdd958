// The generator link through the Qt serial adapter against rigsim's
// simulated generator on a pseudo-terminal, in real time.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "fixtures/rig_process.h"
#include "link/qtserial/qt_serial_port.h"
#include "rtd/generator_link.h"
#include "rtd/generator_protocol.h"
#include "services/clock.h"

namespace {

TEST(GeneratorPty, TheLinkSearchesSetsAndReadsBackOverAPseudoTerminal)
{
    // The tool first, the generator printed after it.
    rmtest::RigProcess rig(RIGSIM_EXE, {"--generator", "--temperature", "22.5"}, 2);
    ASSERT_FALSE(rig.device(1).empty());
    rm::link::PortMap map;
    map.device[3] = rig.device(0);
    map.device[4] = rig.device(1);
    rm::link::QtSerialPort tool(map);
    tool.setCommPort(3);
    ASSERT_TRUE(tool.open());  // the tool's port, held as the program holds it

    rm::link::QtSerialPort port(map);
    rm::services::SystemClock clock;
    rm::rtd::GeneratorLink link(port, clock);
    port.setCommPort(3);
    EXPECT_EQ(link.Comm_xh("0SF?", 100), "") << "the tool's busy port does not open";
    EXPECT_FALSE(port.isOpen());

    port.setCommPort(4);
    EXPECT_EQ(link.Comm_xh(std::string(rm::rtd::kReset), 100), "OK");
    EXPECT_EQ(link.Comm_xh("0SF?", 100), "2");
    EXPECT_EQ(link.Comm_xh("0MT1", 100), "1");
    EXPECT_EQ(link.Comm_xh("0MS?", 100), "+022.5");
    EXPECT_EQ(link.Comm_xh("0SD" + rm::rtd::formatValue("138.51", rm::rtd::ValueFormat::Ohms), 100), "+0138.51");
    EXPECT_EQ(link.Comm_xh("0SD?", 200), "+0138.51");
    EXPECT_EQ(link.Comm_xh("0SO1", 200), "1");
    EXPECT_EQ(link.Comm_xh("0SO?", 200), "1");

    rig.stop();  // the generator goes away
    const std::int64_t t0 = clock.ticks();
    EXPECT_EQ(link.Comm_xh("0SF?", 1000), "");
    EXPECT_LT(clock.ticks() - t0, 900) << "a vanished generator does not cost the whole wait";
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

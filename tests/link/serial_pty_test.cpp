// The Qt serial adapter on a real pseudo-terminal whose far end this test
// holds: the device vanishing in the middle of a command.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "fixtures/cpu_time.h"
#include "fixtures/rig_process.h"
#include "link/chip_access.h"
#include "link/qtserial/qt_serial_port.h"
#include "link/tool_discovery.h"
#include "link/tool_link.h"
#include "services/clock.h"
#include "services/notify.h"
#include "services/random.h"

namespace {

struct Pty {
    int master = -1;
    std::string slave;
    Pty()
    {
        int s = -1;
        char name[128];
        termios raw{};
        cfmakeraw(&raw);
        if (openpty(&master, &s, name, &raw, nullptr) == 0) {
            slave = name;
            ::close(s);  // the adapter opens it by name
        }
    }
    ~Pty()
    {
        if (master >= 0) ::close(master);
    }
    void hangUp()
    {
        ::close(master);
        master = -1;
    }
};

struct Rig {
    Pty pty;
    rm::link::QtSerialPort port;
    rm::services::SystemClock clock;
    rm::services::SystemRandom random;
    rm::services::StatusText status;
    rm::link::ToolLink link{port, clock, random, status, rm::board::kStandardEdition};

    static rm::link::PortMap mapFor(const std::string& device)
    {
        rm::link::PortMap m;
        m.device[5] = device;
        return m;
    }
    Rig() : port(mapFor(pty.slave)) {}
};

TEST(SerialPty, AbsentPortDoesNotOpen)
{
    rm::link::PortMap map;
    map.device[2] = "/dev/does-not-exist";
    rm::link::QtSerialPort port(map);
    for (int n : {1, 2}) {
        port.setCommPort(n);
        EXPECT_FALSE(port.open()) << n;
        EXPECT_FALSE(port.isOpen());
    }
    EXPECT_EQ(port.commPort(), 2);
}

TEST(SerialPty, BusyPortDoesNotOpen)
{
    Rig rig;
    ASSERT_TRUE(rm::link::selectToolPort(rig.port, 5));
    rm::link::QtSerialPort other(Rig::mapFor(rig.pty.slave));
    other.setCommPort(5);
    EXPECT_FALSE(other.open());
    rig.port.close();
    EXPECT_TRUE(other.open());
}

// Lock files in the serial lock folder: one left by a run that crashed is
// cleared and the port opens; one held elsewhere is left and named with its
// path. A device path with a NUL never reaches the driver.
TEST(SerialPty, StaleLockFilesAreClearedHeldOnesNamed)
{
    Pty pty;
    std::string name = pty.slave.substr(5);
    for (char& c : name)
        if (c == '/') c = '_';
    const std::string lock = "/var/lock/LCK.." + name;
    if (::access("/var/lock", W_OK) != 0) GTEST_SKIP() << "no writable /var/lock";
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    const struct {
        const char* what;
        std::string content;
        bool opens;
    } cases[] = {
        {"a crashed run of this machine", std::to_string(gone) + "\nRM38V104\n" + host + "\n", true},
        {"left empty by a crash", "", true},
        {"held on another machine", std::to_string(gone) + "\nRM38V104\nother-station\n", false},
    };
    for (const auto& c : cases) {
        { std::ofstream(lock) << c.content; }
        // An empty one was written two minutes ago.
        const timeval past[2] = {{time(nullptr) - 120, 0}, {time(nullptr) - 120, 0}};
        if (c.content.empty()) ::utimes(lock.c_str(), past);
        rm::link::QtSerialPort port(Rig::mapFor(pty.slave));
        port.setCommPort(5);
        EXPECT_EQ(port.open(), c.opens) << c.what;
        if (!c.opens) {
            EXPECT_NE(port.lockProblem().find(lock), std::string::npos) << c.what << ": " << port.lockProblem();
        }
        port.close();
        ::unlink(lock.c_str());
    }

    rm::link::QtSerialPort cut(Rig::mapFor(pty.slave + std::string(1, '\0') + "x"));
    cut.setCommPort(5);
    EXPECT_FALSE(cut.open());
}

TEST(SerialPty, SilentDeviceTimesOutWithoutBurningACore)
{
    Rig rig;
    ASSERT_FALSE(rig.pty.slave.empty());
    ASSERT_TRUE(rm::link::selectToolPort(rig.port, 5));
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = rmtest::cpuSeconds();
    EXPECT_EQ(rig.link.Comm_Send("VER", 400), "Err_C");
    const double cpu = rmtest::cpuSeconds() - c0;
    const auto wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(rig.status.status(), "指令超时！");
    EXPECT_GE(wall, 0.435);
    // A spinning wait would use about as much processor time as wall time.
    EXPECT_LT(cpu, 0.25 * wall);
    EXPECT_TRUE(rig.port.isOpen());
}

TEST(SerialPty, DeviceVanishingMidCommandGivesTimeoutAndAClosedPort)
{
    Rig rig;
    ASSERT_TRUE(rm::link::selectToolPort(rig.port, 5));
    std::thread unplug([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        rig.pty.hangUp();
    });
    const double c0 = rmtest::cpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    const std::string reply = rig.link.Comm_Send("VER", 600);
    const auto wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = rmtest::cpuSeconds() - c0;
    unplug.join();
    EXPECT_EQ(reply, "Err_C");
    EXPECT_FALSE(rig.port.isOpen());
    EXPECT_LT(cpu, 0.25 * wall);
    // Later commands on the vanished port time out the same way, without a crash.
    EXPECT_EQ(rig.link.Comm_Send("VER", 100), "Err_C");
}

TEST(SerialPty, DeviceGoneBeforeTheCommand)
{
    Rig rig;
    ASSERT_TRUE(rm::link::selectToolPort(rig.port, 5));
    rig.pty.hangUp();
    const double c0 = rmtest::cpuSeconds();
    EXPECT_EQ(rig.link.Comm_Send("VER", 300), "Err_C");
    EXPECT_LT(rmtest::cpuSeconds() - c0, 0.15);
    EXPECT_FALSE(rig.port.isOpen());
}

TEST(SerialPty, ExchangesWithTheSimulatorExecutable)
{
    rmtest::RigProcess rig(RIGSIM_EXE, {});
    ASSERT_FALSE(rig.device().empty());
    rm::link::QtSerialPort port(Rig::mapFor(rig.device()));
    rm::services::SystemClock clock;
    rm::services::SystemRandom random;
    rm::services::StatusText status;
    rm::link::ToolLink link(port, clock, random, status, rm::board::kStandardEdition);

    const auto found = rm::link::findTool(link, port, clock, rm::link::scanPorts(port));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->number, 5);
    EXPECT_EQ(link.Comm_Send("VER", 400), "RM38V1.04");
    EXPECT_EQ(rm::link::PC_COMMAND(link, "OWIR-00-00", 500), "Err");  // chip not woken yet
    link.Comm_Send("SEND_ACT!", 1000);
    EXPECT_EQ(rm::link::PC_COMMAND(link, "OWIR-00-00", 500), "129");

    // The simulator going away mid-session: timeouts and a closed port.
    rig.stop();
    EXPECT_EQ(link.Comm_Send("VER", 200), "Err_C");
    EXPECT_FALSE(port.isOpen());
}

// The tool pulled out and plugged back: the port is named by a link that
// the replugged tool's new pseudo-terminal takes over, as a udev name would.
TEST(SerialPty, ToolUnpluggedAndPluggedBack)
{
    const std::string name = "/tmp/rm38-tool-" + std::to_string(::getpid());
    struct Losses final : rm::link::LinkLossListener {
        int count = 0;
        void linkLost() override { ++count; }
    } losses;
    rm::link::QtSerialPort port(Rig::mapFor(name));
    rm::services::SystemClock clock;
    rm::services::SystemRandom random;
    rm::services::StatusText status;
    rm::link::ToolLink link(port, clock, random, status, rm::board::kStandardEdition);
    link.setLossListener(&losses);

    auto first = std::make_unique<rmtest::RigProcess>(RIGSIM_EXE, std::vector<std::string>{});
    ASSERT_EQ(::symlink(first->device().c_str(), name.c_str()), 0);
    ASSERT_TRUE(rm::link::selectToolPort(port, 5));
    EXPECT_EQ(link.Comm_Send("VER", 400), "RM38V1.04");

    first.reset();  // unplugged
    ::unlink(name.c_str());
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(link.Comm_Send("VER", 400), "Err_C");
    EXPECT_EQ(link.Comm_Send("VER", 400), "Err_C");
    const auto wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(wall, 0.4);  // no wait for a limit on a port that is gone
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(losses.count, 1);

    rmtest::RigProcess second(RIGSIM_EXE, {});  // plugged back
    ASSERT_EQ(::symlink(second.device().c_str(), name.c_str()), 0);
    const auto found = rm::link::findTool(link, port, clock, rm::link::scanPorts(port));
    ::unlink(name.c_str());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->number, 5);
    EXPECT_EQ(link.Comm_Send("VER", 400), "RM38V1.04");
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

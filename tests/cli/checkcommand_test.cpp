// sievegate-check as a user runs it: real nginx and microsocks on loopback, the
// program started as a process of its own.
#include "engine/platform/fileio.h"
#include "tests/cli/programrun.h"
#include "tests/support/realservers/microsocksserver.h"
#include "tests/support/realservers/nginxorigin.h"
#include "tests/support/realservers/tempfolder.h"
#include "tests/support/realservers/testcertificates.h"
#include "tests/support/realserversuite.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace sievegate::testsupport;
namespace fs = std::filesystem;

// The build hands in this path as a macro, so the file does not compile without it. The settings
// test copies the program from here; the other tests run it in place or through a shell.
const std::string program = SIEVEGATE_CHECK_PROGRAM;

// Members are built in the order they are declared, and later ones take references to earlier
// ones: the folder has to come first and the certificates before nginx. Destruction runs the other
// way round, so the folder outlives the servers that were given it.
struct CheckCommandServers {
    static std::vector<std::string> programs() { return {"nginx", "microsocks"}; }
    TempFolder folder{"sievegate-check-test"};
    TestCertificates certificates{folder};
    NginxOrigin origin{folder, certificates};
    MicrosocksServer socks{folder, "socks"};
    MicrosocksServer socksWithUser{folder, "socksuser", "alice", "wonder"};
};

class CheckCommandTest : public RealServerSuite<CheckCommandServers> {
protected:
    // The base has to run first, because serversAreUp() is asked about its result. When the
    // servers are not up, m_work stays an empty path, so nothing here may write under it before
    // that check.
    void SetUp() override {
        RealServerSuite::SetUp();
        if (serversAreUp())
            m_work = makeTestFolder();
    }

    std::string originUrl() const {
        return "http://127.0.0.1:" + std::to_string(sServers->origin.httpPort()) + "/";
    }
    // The stream is a temporary that is closed at the end of its statement, so the text is on disk
    // before the path is handed to a program. Binary mode keeps line endings as given. An existing
    // file of the same name is overwritten.
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(m_work / name, std::ios::binary) << text;
        return (m_work / name).string();
    }

    fs::path m_work;
};

TEST_F(CheckCommandTest, ChecksEveryRowAndWritesTheSavedListAndPages) {
    const auto socks = std::to_string(sServers->socks.port());
    const auto socksUser = std::to_string(sServers->socksWithUser.port());
    // Four entries become seven rows: the first has no scheme and is tried as HTTP, SOCKS 4, SOCKS
    // 4A and SOCKS 5, and each of the others gives one row. The entries also end differently, with
    // LF, with CRLF and, for the last, with nothing at all.
    const std::string input = "127.0.0.1:" + socks + "\n" +                             //
                              "socks5://127.0.0.1:" + socksUser + ":alice:wonder\r\n" + //
                              "socks5://127.0.0.1:" + socksUser + ":alice:wrong\n" +    //
                              "http://127.0.0.1:1";
    // Rows 4 to 7, starting with the SOCKS 5 try of the entry without a scheme. Each ends in CRLF
    // whatever ended its input line, and the user name and password are written back as part of
    // the entry.
    const std::string expectedTail =
        "socks5://127.0.0.1:" + socks + ",Success,\r\n" +                  //
        "socks5://127.0.0.1:" + socksUser + ":alice:wonder,Success,\r\n" + //
        "socks5://127.0.0.1:" + socksUser +
        ":alice:wrong,Failed,Authentication error to socks server.\r\n" + //
        "http://127.0.0.1:1,Failed,Socket Error # 10061 Connection refused.\r\n";

    // Both modes must give the same rows in list order, so parallel probes that finish out of turn
    // may not reorder the output. The second pass writes over the out.csv of the first, while the
    // page folders are kept apart so that their files can be counted.
    for (const bool sequential : {false, true}) {
        SCOPED_TRACE(sequential ? "sequential" : "parallel");
        const fs::path pages = m_work / (sequential ? "pages-seq" : "pages-par");
        const auto output = m_work / "out.csv";
        std::vector<std::string> args{"--test-url",
                                      originUrl(),
                                      "--pages",
                                      pages.string(),
                                      "-o",
                                      output.string(),
                                      write("list.txt", input)};
        if (sequential)
            args.push_back("--sequential");
        ProgramRun run(program, args, m_work);
        // Failed rows do not make the run fail: five of the seven fail here and the status is
        // still 0.
        ASSERT_EQ(run.wait(), 0) << run.standardError();

        const std::string csv = sievegate::readWholeFile(output);
        // The first three rows (HTTP, SOCKS 4 and 4A to a SOCKS 5 server) fail with
        // whatever the server makes of them; the rest is exact.
        std::vector<std::string> lines;
        // Each turn cuts one line at its CRLF and steps two characters past it. Text after the
        // last CRLF would not be collected, but the comparison of the tail below would show it.
        for (std::size_t at = 0, end; (end = csv.find("\r\n", at)) != std::string::npos;
             at = end + 2)
            lines.push_back(csv.substr(at, end - at));
        // This has to be an ASSERT, since the loop below indexes the first three lines.
        ASSERT_EQ(lines.size(), 7u) << csv;
        for (int i = 0; i < 3; ++i)
            EXPECT_NE(lines[i].find(",Failed,"), std::string::npos) << lines[i];
        // The search lands on row 4, the first one written with the socks5 scheme, and the
        // comparison runs from there to the end of the file, so extra output after the last row
        // fails too.
        EXPECT_EQ(csv.substr(csv.find("socks5://")), expectedTail);
        // With -o the rows go to the file alone, and the summary goes to standard error, which
        // leaves standard output empty.
        EXPECT_TRUE(run.standardOutput().empty());
        EXPECT_NE(run.standardError().find("7 rows checked: 2 success, 5 failed"),
                  std::string::npos)
            << run.standardError();

        // Pages are numbered by row, counting from 1. Rows 4 and 5 are the two successes.
        EXPECT_EQ(sievegate::readWholeFile(pages / "row-4.html"), OriginPages::rootText);
        EXPECT_EQ(sievegate::readWholeFile(pages / "row-5.html"), OriginPages::rootText);
        // Exactly two files means that no page was saved for a failed row.
        EXPECT_EQ(std::distance(fs::directory_iterator(pages), fs::directory_iterator()), 2);
    }
}

TEST_F(CheckCommandTest, ReadsStandardInputAndWritesStandardOutput) {
    // UTF-16 with its byte-order mark, as a list file may come.
    const std::string line = "socks5://127.0.0.1:" + std::to_string(sServers->socks.port());
    // These two bytes mark little-endian order, so each character below is written low byte first.
    std::string utf16 = "\xff\xfe";
    // The entry is plain ASCII, so a zero high byte after each character is enough: "s" becomes 73
    // 00. The braces append both bytes as a list; as a C string the zero would end the text.
    for (char c : line)
        utf16 += {c, '\0'};
    // The argument "-" names standard input, which is fed the UTF-16 bytes. The output is expected
    // in single bytes, without a byte-order mark.
    ProgramRun run(program, {"--test-url", originUrl(), "-"}, m_work, utf16);
    ASSERT_EQ(run.wait(), 0) << run.standardError();
    EXPECT_EQ(run.standardOutput(), line + ",Success,\r\n");
}

TEST_F(CheckCommandTest, ReadsSettingsBesideTheProgramAndLetsOptionsOverrideThem) {
    // A copy of the program in a folder of its own, with a settings file there.
    const fs::path bin = m_work / "bin";
    fs::create_directories(bin);
    fs::copy_file(program, bin / "sievegate-check");
    // The file starts with a UTF-8 byte-order mark and uses CRLF, both of which the program has to
    // accept. The hex escape ends cleanly at "[", which is not a hex digit. The temporary stream
    // closes the file before the program starts.
    std::ofstream(bin / "settings.ini", std::ios::binary)
        << "\xef\xbb\xbf[Settings]\r\nTestURL=" << originUrl() << "\r\nMultiThread=OFF\r\n";
    const std::string entry = "127.0.0.1:" + std::to_string(sServers->socks.port());
    const std::string list = write("list.txt", "socks5://" + entry + "\n");

    // No --test-url is given, so the address has to come from the settings file. The working
    // folder is m_work and not bin, which shows that the file is looked up beside the program and
    // not in the current folder.
    ProgramRun fromFile((bin / "sievegate-check").string(), {list}, m_work);
    ASSERT_EQ(fromFile.wait(), 0) << fromFile.standardError();
    EXPECT_EQ(fromFile.standardOutput(), "socks5://" + entry + ",Success,\r\n");

    // The settings file still names the page that exists. A 404 can therefore only come from the
    // address on the command line, and a row reading Success would mean that the file had won.
    ProgramRun overridden((bin / "sievegate-check").string(),
                          {"--test-url", originUrl() + "missing.html", list}, m_work);
    ASSERT_EQ(overridden.wait(), 0) << overridden.standardError();
    EXPECT_EQ(overridden.standardOutput(),
              "socks5://" + entry + ",Failed,HTTP/1.1 404 Not Found\r\n");
}

// Needs no server: nothing is probed.
TEST(CheckCommandInputTest, RefusesBadOptionsAndUnreadableFilesWithStatusTwo) {
    const TempFolder work("sievegate-check-input");
    const std::string missing = (work.path() / "missing.txt").string();
    // Each case pairs a command line with text that standard error must contain. For the last two,
    // a file that does not exist and a folder given as a list, that text is the path itself, so
    // the user learns which argument was at fault.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--connect-timeout", "soon"}, "--connect-timeout needs a whole number"},
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{"--parallel", "lots"}, "--parallel needs a number of probes from 1 to 100000"},
        {{"-j", "-3"}, "-j needs a number of probes from 1 to 100000"},
        {{missing}, missing},
        {{work.path().string()}, work.path().string()},
    };
    for (const auto& c : cases) {
        ProgramRun run(program, c.args, work.path());
        // Status 2 sets a run that could not start apart from one whose proxies failed, which ends
        // with 0.
        EXPECT_EQ(run.wait(), 2) << c.message;
        EXPECT_NE(run.standardError().find(c.message), std::string::npos) << run.standardError();
        EXPECT_TRUE(run.standardOutput().empty());
    }
}

// A device or a pipe named with -o is written into, not replaced by a file.
TEST(CheckCommandOutputTest, WritesIntoADeviceOrAPipeAsItStands) {
    const TempFolder work("sievegate-check-output");
    const std::string list = (work.path() / "list.txt").string();
    std::ofstream(list) << "http://127.0.0.1:1\n"; // nothing listens on port 1
    const std::string csv =
        "http://127.0.0.1:1,Failed,Socket Error # 10061 Connection refused.\r\n";

    ProgramRun toNull(program, {"-o", "/dev/null", list}, work.path());
    EXPECT_EQ(toNull.wait(), 0) << toNull.standardError();
    // Looked at after the run: a program that writes a new file and renames it over the target
    // would leave a regular file here. The same variable is used again for the pipe.
    struct stat status {};
    ASSERT_EQ(::stat("/dev/null", &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode)) << "/dev/null was replaced";

    const std::string fifo = (work.path() / "out.fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    // Opening a pipe for reading blocks until someone opens it for writing, so the reader needs
    // its own thread, or the program would never be started. The read ends when the program closes
    // its end.
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary);
        received.assign(std::istreambuf_iterator<char>(in), {});
    });
    ProgramRun toFifo(program, {"-o", fifo, list}, work.path());
    EXPECT_EQ(toFifo.wait(), 0) << toFifo.standardError();
    // The join comes before received is looked at, because the reader thread writes to it until
    // then.
    reader.join();
    EXPECT_EQ(received, csv);
    ASSERT_EQ(::stat(fifo.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

// A listener that accepts connections and answers nothing, so a probe waits on it
// for as long as the test wants.
class SilentListener {
public:
    // The port is left at 0, so the kernel picks a free one and getsockname reads it back.
    // Connections complete in the backlog even if accept() is not called, which is enough for a
    // client to connect and send its request.
    explicit SilentListener(int backlog = 8) {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_socket, backlog);
        socklen_t length = sizeof address;
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    // Closes the listening socket only. A connection returned by accept() belongs to the caller,
    // who has to close it.
    ~SilentListener() { ::close(m_socket); }
    std::uint16_t port() const { return m_port; }
    // The next connection, or -1 when none came within the guard time.
    int accept() const {
        // Waits up to 60 seconds. A result of 0 is a timeout and -1 an error, and both count as no
        // connection.
        pollfd p{m_socket, POLLIN, 0};
        if (::poll(&p, 1, 60000) != 1)
            return -1;
        return ::accept(m_socket, nullptr, nullptr);
    }

private:
    int m_socket = -1;
    std::uint16_t m_port = 0;
};

// Looks in /proc for signals sent but not yet delivered, to the main thread (SigPnd) or to the
// whole process (ShdPnd). The value is a hex mask after a 7-character label: blanks are skipped,
// then any character other than "0" means something is pending. SIGINT is signal 2, so its mask
// ends in 2. If the process is gone the file does not open and the answer is false, so loops that
// wait on this end.
bool signalPending(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if ((line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) &&
            line.find_first_not_of("0", line.find_first_not_of(" \t", 7)) != std::string::npos)
            return true;
    return false;
}

TEST_F(CheckCommandTest, InterruptStopsLikeStopAndStillWritesEveryRow) {
    // All three rows name this listener as their HTTP proxy. With --sequential only the first is
    // under way when the signal comes, and a read timeout of 0 keeps it waiting until the test
    // closes the connection.
    SilentListener listener;
    const std::string entry = "http://127.0.0.1:" + std::to_string(listener.port());
    ProgramRun run(program,
                   {"--sequential", "--read-timeout", "0", "--test-url", originUrl(),
                    write("list.txt", entry + "\n" + entry + "\n" + entry + "\n")},
                   m_work);
    const int connection = listener.accept();
    ASSERT_GE(connection, 0) << "the first probe never connected";
    // Read the whole request: closing with unread data would reset the connection.
    std::string request;
    char buffer[4096];
    // Ends at the blank line that closes the request headers, or when the peer closes or the read
    // fails.
    for (ssize_t n; request.find("\r\n\r\n") == std::string::npos &&
                    (n = ::read(connection, buffer, sizeof buffer)) > 0;)
        request.append(buffer, static_cast<std::size_t>(n));
    run.signal(SIGINT);
    // Let the handler run before the probe under way is allowed to finish.
    while (signalPending(run.pid()))
        std::this_thread::yield();
    ::close(connection);

    ASSERT_EQ(run.wait(), 0) << run.standardError();
    // The probe under way at the interrupt is finished and keeps its own result, here the close
    // made by the test. The two behind it are not begun, yet still get a row.
    EXPECT_EQ(run.standardOutput(), entry + ",Failed,Connection Closed Gracefully.\r\n" + entry +
                                        ",Not Checked,\r\n" + entry + ",Not Checked,\r\n");
    EXPECT_NE(run.standardError().find("Stopped."), std::string::npos) << run.standardError();
}

TEST_F(CheckCommandTest, SecondInterruptEndsTheProbesUnderWayAndStillWritesEveryRow) {
    SilentListener listener;
    const std::string entry = "http://127.0.0.1:" + std::to_string(listener.port());
    ProgramRun run(program,
                   {"-j", "2", "--read-timeout", "0", "--test-url", originUrl(),
                    write("list.txt", entry + "\n" + entry + "\n" + entry + "\n")},
                   m_work);
    // Two probes wait without a limit for an answer that never comes.
    const int first = listener.accept();
    // Two accepted connections prove that both probes are under way before the first signal. With
    // -j 2 the third row has to wait its turn.
    const int second = listener.accept();
    ASSERT_GE(first, 0) << "the first probe never connected";
    ASSERT_GE(second, 0) << "the second probe never connected";
    run.signal(SIGINT);
    // A standard signal that is already pending is not queued again, so a second SIGINT sent too
    // early would merge with the first and count once.
    while (signalPending(run.pid()))
        std::this_thread::yield();
    run.signal(SIGINT);

    // Both connections are still open and the reads have no time limit, so only the second
    // interrupt can have ended the run. That is why the sockets are closed after this point.
    ASSERT_EQ(run.wait(), 0) << run.standardError();
    // The rows under way are as they were before the run, like the row never begun.
    EXPECT_EQ(run.standardOutput(), entry + ",Not Checked,\r\n" + entry + ",Not Checked,\r\n" +
                                        entry + ",Not Checked,\r\n");
    EXPECT_NE(run.standardError().find("Aborted. 0 of 3 rows checked"), std::string::npos)
        << run.standardError();
    ::close(first);
    ::close(second);
}

// With fewer descriptors than probes wished for, the run keeps fewer in flight and
// says so; no probe fails for want of a descriptor.
TEST_F(CheckCommandTest, ALowOpenFilesLimitLowersTheProbesInFlight) {
    // The shell sets the limit and then uses exec, so the program takes over its process and the
    // run waits on the program itself. In the sh -c call the argument after the script becomes $0,
    // here the program, and the rest become $@.
    const std::size_t rows = 400;
    SilentListener listener(4096); // connections complete in the backlog, then hang
    const std::string entry = "http://127.0.0.1:" + std::to_string(listener.port()) + "\n";
    std::string list;
    for (std::size_t i = 0; i < rows; ++i)
        list += entry;
    const std::string output = (m_work / "out.csv").string();
    // The soft and the hard limit both: the program cannot raise it.
    ProgramRun run("/bin/sh",
                   {"-c", "ulimit -n 160 && exec \"$0\" \"$@\"", program, "-j", "1000",
                    "--read-timeout", "200", "--test-url", originUrl(), "-o", output,
                    write("list.txt", list)},
                   m_work);
    ASSERT_EQ(run.wait(), 0) << run.standardError();
    // The message starts from 400 and not from the 1000 given with -j, because there are only 400
    // rows to check. The lowered number is left open, as the test does not fix how many
    // descriptors are held back.
    EXPECT_NE(run.standardError().find("Parallel checks lowered from 400 to "), std::string::npos)
        << run.standardError();
    EXPECT_NE(run.standardError().find(": the open-files limit is 160."), std::string::npos)
        << run.standardError();
    const std::string csv = sievegate::readWholeFile(output);
    std::size_t timedOut = 0;
    // Counts the matches by searching on from one character past the start of the last one.
    for (std::size_t at = 0; (at = csv.find(",Failed,Read timed out.\r\n", at)) != csv.npos; ++at)
        ++timedOut;
    // Each row must have failed by timing out. A probe that could not get a socket would carry
    // another error and make the count fall short of 400.
    EXPECT_EQ(timedOut, rows) << csv.substr(0, 2000);
}

} // namespace

// fragrelayd's settings file on Linux: paths a shell must quote, what is no
// plain file, links, a file its owner may not read, the warnings about the
// password (a file others may read, a login in plain text) and a client key
// locked by a pass phrase.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "DaemonSettingsFixture.h"
#include "fragrelayd/DaemonSettings.h"

namespace daemontest {
namespace {

using testsupport::WriteWholeFile;

const CUnusableRow kPosixUnusableRows[] = {
    // The path is shown safe for a terminal and quoted for the shell.
    {"NoFileAtAnOddPath",
     [](const auto& folder) {
         ::mkdir((folder / "it's \x1B[1m").c_str(), 0700);
         return folder / "it's \x1B[1m/s.ini";
     },
     "fragrelayd: no settings file at {dir}/it's \\x1B[1m/s.ini\n"
     "fragrelayd: make one with \"fragrelayd --write-settings '{dir}/it'\\''s \\x1B[1m/s.ini'\", "
     "fill in its keys (fragrelayd --help lists them) and start again\n"},
    {"Fifo",
     [](const auto& folder) {
         ::mkfifo((folder / "settings.ini").c_str(), 0600);
         return folder / "settings.ini";
     },
     "fragrelayd: {dir}/settings.ini is not a plain file\n"},
    {"DanglingLink",
     [](const auto& folder) {
         [[maybe_unused]] const int n =
             ::symlink((folder / "gone.ini").c_str(), (folder / "settings.ini").c_str());
         return folder / "settings.ini";
     },
     "fragrelayd: no settings file at {dir}/settings.ini\n"
     "fragrelayd: make one with \"fragrelayd --write-settings {dir}/settings.ini\", fill in its "
     "keys (fragrelayd --help lists them) and start again\n"},
};
INSTANTIATE_TEST_SUITE_P(Posix, DaemonUnusableFile, testing::ValuesIn(kPosixUnusableRows),
                         [](const auto& info) { return std::string(info.param.m_pszName); });

TEST_F(DaemonSettingsTest, UnreadableFileIsNamedWithTheReason) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    ASSERT_TRUE(WriteWholeFile(Path(), kComplete));
    ASSERT_EQ(::chmod(Path().c_str(), 0200), 0);
    EXPECT_EQ(fragrelayd::PrepareDaemonRun(Path(), m_console).m_nExit, fragrelayd::kExitUsage);
    EXPECT_EQ(Err(), Expected("fragrelayd: cannot read {dir}/settings.ini: Permission denied\n"));
}

// Warnings hold nothing back: both sides still start, and --check says so.
TEST_F(DaemonSettingsTest, PasswordWarningsLeaveBothSidesStartable) {
    const std::string strPlain = kComplete +
                                 "irc_Server=irc.example.net\r\nirc_Auth=yes\r\n"
                                 "irc_Username=acct\r\nirc_Password=pw\r\n";
    ASSERT_TRUE(WriteWholeFile(Path(), strPlain));
    ASSERT_EQ(::chmod(Path().c_str(), 0644), 0);
    const std::string strWarnings = Expected(
        "fragrelayd: warning: {dir}/settings.ini holds irc_Password and can be read by others; "
        "chmod 600 it\n"
        "fragrelayd: IRC side: warning: irc_Password is sent in plain text: set irc_TLS=yes\n");

    const fragrelayd::CDaemonPrecheck check = fragrelayd::PrepareDaemonRun(Path(), m_console);
    EXPECT_EQ(check.m_nExit, fragrelayd::kExitOk);
    EXPECT_FALSE(check.m_bIrcProblems);
    EXPECT_FALSE(check.m_bGameProblems);
    EXPECT_EQ(Err(), strWarnings);
    EXPECT_EQ(Out(), "");

    EXPECT_EQ(fragrelayd::CheckDaemonSettings(Path(), m_console), fragrelayd::kExitOk);
    EXPECT_EQ(Out(),
              strWarnings + Expected("fragrelayd: {dir}/settings.ini: both sides can start\n"));

    // Mended: the file for its owner, the login over TLS.
    ASSERT_TRUE(WriteWholeFile(Path(), strPlain + "irc_TLS=yes\r\n"));
    ASSERT_EQ(::chmod(Path().c_str(), 0600), 0);
    const std::string strOut = Out();
    EXPECT_EQ(fragrelayd::CheckDaemonSettings(Path(), m_console), fragrelayd::kExitOk);
    EXPECT_EQ(Out(), strOut + Expected("fragrelayd: {dir}/settings.ini: both sides can start\n"));
}

// A key the TLS library would ask a pass phrase for cannot work unattended:
// named by its key, and the IRC side does not start.
TEST_F(DaemonSettingsTest, EncryptedClientKeyStopsTheIrcSide) {
    const std::string strPem = m_folder / "client.pem";
    ASSERT_TRUE(WriteWholeFile(strPem,
                               "-----BEGIN ENCRYPTED PRIVATE KEY-----\nMIHsMFcGCSqGSIb3DQEFDT\n"
                               "-----END ENCRYPTED PRIVATE KEY-----\n"
                               "-----BEGIN CERTIFICATE-----\nMIIBfz\n-----END CERTIFICATE-----\n"));
    ASSERT_TRUE(WriteWholeFile(Path(), kComplete +
                                           "irc_Auth=yes\r\nirc_Network=2\r\n"
                                           "irc_TLS=yes\r\nirc_ClientCert=" +
                                           strPem + "\r\n"));
    const std::string strProblem = Expected(
        "fragrelayd: IRC side: irc_ClientCert: the key in {dir}/client.pem is encrypted; "
        "fragrelay needs it without a pass phrase\n");

    const fragrelayd::CDaemonPrecheck check = fragrelayd::PrepareDaemonRun(Path(), m_console);
    EXPECT_TRUE(check.m_bIrcProblems);
    EXPECT_FALSE(check.m_bGameProblems);
    EXPECT_EQ(Err(), strProblem);

    EXPECT_EQ(fragrelayd::CheckDaemonSettings(Path(), m_console), fragrelayd::kExitUsage);
    EXPECT_EQ(Out(),
              strProblem + Expected("fragrelayd: {dir}/settings.ini: the IRC side cannot start\n"));
}

const CWriteRow kPosixWriteRows[] = {
    // Nothing is written through a link, even one that points nowhere.
    {"DanglingLink",
     [](const auto& folder) {
         [[maybe_unused]] const int n =
             ::symlink((folder / "elsewhere.ini").c_str(), (folder / "link.ini").c_str());
         return folder / "link.ini";
     },
     "fragrelayd: {dir}/link.ini exists already; it is not overwritten\n"},
};
INSTANTIATE_TEST_SUITE_P(Posix, DaemonWriteRefused, testing::ValuesIn(kPosixWriteRows),
                         [](const auto& info) { return std::string(info.param.m_pszName); });

}  // namespace
}  // namespace daemontest

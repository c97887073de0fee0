/*
 * Pins down, text for text, the functions that turn a connection record into an ssh command and
 * turn ssh's ending back into a message. A record goes through the settings check, the argument
 * list and the tunnel label; the other direction joins ssh's error output into one line and picks
 * a message from it and the way ssh ended. Nothing here starts ssh, so the expected strings are
 * the whole contract. Changing an option, its place in the list or a wording means changing these
 * strings too.
 */
#include "db/engine/tunnel/ssh_command.hpp"

#include "zc_test/test_env.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace zeradeza_client::db::tunnel {
namespace {

// The blanks around host and user are deliberate: where a test expects "deploy@bastion", it also
// proves that both are trimmed. Database host, port, ssh port and key path keep the record's
// defaults unless a test sets them.
model::ConnConfig tunnelled(model::Engine engine = model::Engine::MySql) {
    model::ConnConfig record;
    record.engine = engine;
    record.ssh_enabled = true;
    record.ssh_host = " bastion ";
    record.ssh_username = " deploy ";
    return record;
}

TEST(ValidateSsh, ChecksInOrder) {
    auto record = tunnelled();
    // Host, user and key are all bad at first and are repaired one at a time, so each expected
    // message also proves which check runs first: host, then user, then key. A host made of blanks
    // counts as empty.
    record.ssh_host = "  ";
    record.ssh_username = "";
    record.ssh_key_path = "/nowhere/at/all";
    EXPECT_EQ(validate_ssh_settings(record).error(), "Enter the SSH host to tunnel through.");
    record.ssh_host = "h";
    EXPECT_EQ(validate_ssh_settings(record).error(), "Enter the SSH user.");
    record.ssh_username = "u";
    EXPECT_EQ(validate_ssh_settings(record).error(), "No SSH key at /nowhere/at/all.");
    // The path is trimmed before it is looked up, and the message shows the trimmed form.
    record.ssh_key_path = "  /nowhere/else  ";
    EXPECT_EQ(validate_ssh_settings(record).error(), "No SSH key at /nowhere/else.");
    // A path of blanks means that no key was chosen, so no file has to exist.
    record.ssh_key_path = "   ";
    EXPECT_TRUE(validate_ssh_settings(record).has_value());
    auto key = zc_test::scratch_dir("engines-ssh-key") + "/id";
    // The temporary stream closes at the end of this statement, so the file is there when the
    // check looks for it. One letter is enough because the contents are not examined.
    std::ofstream(key) << "k";
    record.ssh_key_path = key;
    EXPECT_TRUE(validate_ssh_settings(record).has_value());
}

TEST(ValidateSsh, RefusesLoginPartsThatCouldBecomeOptions) {
    struct Case {
        const char* host;
        const char* user;
    };
    // ssh would read a login that starts with "-" as an option, and blanks or control characters
    // such as \x01 and tab are refused too. Each row spoils one field and keeps the other valid.
    const Case cases[] = {
        {"-oProxyCommand=touch /tmp/x", "u"},
        {"h", "-oProxyCommand=x"},
        {"bad host", "u"},
        {"h", "us er"},
        {"h\x01", "u"},
        {"h", "u\tx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " / " + c.user);
        auto record = tunnelled();
        record.ssh_host = c.host;
        record.ssh_username = c.user;
        auto result = validate_ssh_settings(record);
        // Stops the test here if a login is accepted, since there is then no error to read below.
        ASSERT_FALSE(result.has_value());
        // Comparing just the shared part of the message lets one check serve both the host rows
        // and the user rows.
        EXPECT_NE(result.error().find("must not start with \"-\""), std::string::npos) << result.error();
    }
}

TEST(SshArgs, ExactListWithAndWithoutKey) {
    auto record = tunnelled();
    record.host = " db.internal ";
    record.port = 0;
    // Port 0 stands for the engine's default, 3306 for MySQL, and an unset ssh port gives 22. The
    // login is trimmed, while the database host goes into the -L value with its blanks. The "--"
    // ends the options, so the login after it can't be taken for one.
    EXPECT_EQ(ssh_args(record, 40000), (std::vector<std::string>{"-N", "-T",
                                                                 "-o", "BatchMode=yes",
                                                                 "-o", "StrictHostKeyChecking=yes",
                                                                 "-o", "ExitOnForwardFailure=yes",
                                                                 "-o", "ConnectTimeout=10",
                                                                 "-o", "ServerAliveInterval=30",
                                                                 "-o", "ServerAliveCountMax=3",
                                                                 "-L", "127.0.0.1:40000: db.internal :3306",
                                                                 "-p", "22",
                                                                 "--", "deploy@bastion"}));
    auto clickhouse = tunnelled(model::Engine::ClickHouse);
    clickhouse.require_tls = true;
    clickhouse.ssh_port = 2222;
    clickhouse.ssh_key_path = " /k/id ";
    auto args = ssh_args(clickhouse, 5);
    // Counting from 0, -N and -T are 0 and 1, the six -o pairs fill 2 to 13, -L is 14 and its
    // value 15, then -p is 16 and its value 17. The port stays 8123 although TLS is required.
    EXPECT_EQ(args[15], "127.0.0.1:5:127.0.0.1:8123");
    EXPECT_EQ(args[17], "2222");
    // A key adds four entries between the port and "--". IdentitiesOnly=yes keeps ssh from
    // offering other keys of the agent.
    EXPECT_EQ(std::vector<std::string>(args.begin() + 18, args.end()),
              (std::vector<std::string>{"-i", "/k/id", "-o", "IdentitiesOnly=yes", "--", "deploy@bastion"}));
}

TEST(SshLabel, UsesDefaults) {
    auto record = tunnelled();
    EXPECT_EQ(tunnel_label(record), "127.0.0.1:3306 via deploy@bastion");
    auto zeradeza = tunnelled(model::Engine::ZeradEza);
    zeradeza.host = "db";
    EXPECT_EQ(tunnel_label(zeradeza), "db:3307 via deploy@bastion");
}

TEST(SshStderr, JoinsTrimmedLines) {
    // Lines are trimmed, which also removes the \r, then empty ones are dropped and the rest
    // joined with "; ".
    EXPECT_EQ(join_ssh_stderr("  first\r\n\n second  \nthird"), "first; second; third");
    EXPECT_EQ(join_ssh_stderr(""), "");
    // The byte 0xFF can't occur in UTF-8, and the result is then empty, without the readable words
    // around it.
    EXPECT_EQ(join_ssh_stderr("bad \xFF bytes\n"), "");
}

TEST(SshErrorMessage, RulesInOrder) {
    // The first value is the exit status and the second the signal; a process ended by a signal
    // has no status.
    SshExit exited{255, 0};
    SshExit signalled{std::nullopt, 9};
    struct Case {
        SshExit exit;
        std::string text;
        std::string message;
    };
    // The rules are tried in order: the second row fits both the host key and the permission rule,
    // and the host key wins. The third row shows that case is ignored. Text that fits no rule
    // follows the status, as in "ssh exited with status 255: bind: ...", and without text the
    // sentence ends with a full stop. After a signal the text is appended as it is, so an empty
    // one leaves a blank at the end.
    const Case cases[] = {
        {exited, "Host key verification failed.",
         "SSH refused the host key. Connect once from a terminal to check and accept the fingerprint, then try "
         "again. (Host key verification failed.)"},
        {exited, "No matching host key type found; Permission denied",
         "SSH refused the host key. Connect once from a terminal to check and accept the fingerprint, then try "
         "again. (No matching host key type found; Permission denied)"},
        {exited, "root@h: PERMISSION DENIED (publickey).",
         "SSH authentication failed. This uses your keys and ssh-agent \u2014 there is no password prompt. "
         "(root@h: PERMISSION DENIED (publickey).)"},
        {exited, "ssh: Could not resolve hostname nowhere: Name or service not known",
         "SSH could not resolve that host. (ssh: Could not resolve hostname nowhere: Name or service not known)"},
        {exited, "ssh: connect to host h port 1: Connection refused",
         "Could not reach the SSH host. (ssh: connect to host h port 1: Connection refused)"},
        {exited, "bind: Address already in use", "ssh exited with status 255: bind: Address already in use"},
        {exited, "", "ssh exited with status 255."},
        {signalled, "", "ssh was terminated. "},
        {signalled, "odd", "ssh was terminated. odd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ssh_error_message(c.exit, c.text), c.message);
    }
}

} // namespace
} // namespace zeradeza_client::db::tunnel

/*
 * Makes processes take turns: an exclusive flock on one common file is held from construction to
 * destruction.
 */
#include "zc_test/fixed_accounts.hpp"

#include "zc_test/test_env.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

namespace zc_test {

std::string fixed_accounts_lock_path() {
    // With a home of /a/b the lock is /a/fixed-accounts.lock, beside the directory and not in it.
    if (auto home = env("ZC_KEYRING_HOME"))
        return (std::filesystem::path(*home).parent_path() / "fixed-accounts.lock").string();
    return "/tmp/zc-fixed-accounts.lock";
}

FixedAccountsLock::FixedAccountsLock() {
    m_fd = ::open(fixed_accounts_lock_path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd >= 0) ::flock(m_fd, LOCK_EX);
}

FixedAccountsLock::~FixedAccountsLock() {
    if (m_fd >= 0) ::close(m_fd);
}

} // namespace zc_test

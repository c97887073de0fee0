// The program keeps API keys under fixed keychain account names, which every
// test process shares on the test services' one Secret Service. A test that
// touches those accounts holds this lock for its whole run, so parallel test
// processes (and end-to-end runs, through flock(1) on the same file) take
// turns; the lock goes with the process if it dies.
#pragma once

#include <string>

namespace zc_test {

// The lock file beside the test keyring.
std::string fixed_accounts_lock_path();

class FixedAccountsLock {
public:
    // Blocks until the lock is held.
    FixedAccountsLock();
    FixedAccountsLock(const FixedAccountsLock&) = delete;
    FixedAccountsLock& operator=(const FixedAccountsLock&) = delete;
    ~FixedAccountsLock();

private:
    int m_fd = -1;
};

} // namespace zc_test

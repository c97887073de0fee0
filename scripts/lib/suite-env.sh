# Sourced by scripts/test and scripts/stress-tests after the asan build: starts
# the real test services (stopped again when the sourcing script exits) and
# exports what every suite reads, the services' settings and the paths of the
# sanitizer build's programs that the suites outside CTest drive.
build=build/asan

export ZC_STATE_DIR=${ZC_STATE_DIR:-/tmp/zc-test}
trap 'scripts/test-services stop || true' EXIT
scripts/test-services start
set -a
# shellcheck disable=SC1090
. "$(scripts/test-services env)"
set +a

export ZC_BUILD_DIR=$PWD/$build
export ZC_E2E_PROGRAM=$ZC_BUILD_DIR/tests/e2e/program_host/zc_e2e_program_host
export TIRLO_E2E_HOST=$ZC_BUILD_DIR/tests/e2e/host/tirlo_e2e_host
export TIRLO_E2E_SUBREAPER=$ZC_BUILD_DIR/tests/e2e/subreaper/tirlo_e2e_subreaper
export ZC_FAKE_AI_SERVER=$ZC_BUILD_DIR/tests/ai_clients/fake_server/zc_fake_ai_server
export ZC_FAKE_UPDATE_SERVER=$ZC_BUILD_DIR/tests/e2e/update_server/zc_fake_update_server

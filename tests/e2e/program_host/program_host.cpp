// The program under end-to-end test: the very application window mode
// builds (every command, service and the embedded interface), started with
// WebDriver automation allowed. Automation never reaches the shipped program:
// only this test executable turns it on.
//
//   zc_e2e_program_host --automation
//
// With ZC_E2E_API_BASE set, every outside service (the AI providers, the
// error-explanation service) is asked at that base address instead of its
// real host: the tests' loopback servers. Updates come from ZC_E2E_UPDATE_BASE,
// checked with the Base64 public key in ZC_E2E_UPDATE_KEY (none: checksum
// only); without a base, a loopback port nothing listens on, so the quiet
// check at start-up never reaches the maker's server.
//
// With --automation no window opens by itself: the WebDriver session creates
// the windows it drives.
#include "app/application.hpp"
#include "app/program.hpp"
#include "http/api_endpoints.hpp"
#include "update/update_source.hpp"

#include <tirlo/shell/automation.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

int main(int argc, char** argv) {
    bool automated = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--automation") == 0) automated = true;
    }

    zeradeza_client::app::set_up_process();

    auto app = zeradeza_client::app::build_application();
    if (const char* api_base = std::getenv("ZC_E2E_API_BASE"))
        app.bind(std::make_shared<zeradeza_client::http::ApiEndpoints>(
            zeradeza_client::http::ApiEndpoints::all_at(api_base)));
    const char* update_base = std::getenv("ZC_E2E_UPDATE_BASE");
    const char* update_key = std::getenv("ZC_E2E_UPDATE_KEY");
    app.bind(std::make_shared<zeradeza_client::update::UpdateSource>(zeradeza_client::update::UpdateSource{
        update_base ? update_base : "http://127.0.0.1:1", update_key ? update_key : ""}));
    if (automated) {
        tirlo::shell::allow_automation("zeradeza-e2e", "1.0");
        app.windows.clear();
    }
    auto result = std::move(app).run();
    if (!result) {
        std::fprintf(stderr, "Error: %s\n", result.error().debug().c_str());
        return 1;
    }
    return 0;
}

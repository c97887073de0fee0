// The program under end-to-end test: the very application window mode
// builds (every command, service and the embedded interface), started with
// WebDriver automation allowed. Automation never reaches the shipped program:
// only this test executable turns it on.
//
//   zc_e2e_program_host --automation
//   zc_e2e_program_host --report-ready=N
//
// With ZC_E2E_API_BASE set, every outside service (the AI providers, the
// error-explanation service) is asked at that base address instead of its
// real host: the tests' loopback servers. Updates come from ZC_E2E_UPDATE_BASE,
// checked with the Base64 public key in ZC_E2E_UPDATE_KEY (none: checksum
// only); without a base, a loopback port nothing listens on, so the quiet
// check at start-up never reaches the maker's server.
//
// With --automation no window opens by itself: the WebDriver session creates
// the windows it drives. With --report-ready=N the window opens as the
// program's does, the page reports once it has painted N saved connections in
// the sidebar, the host prints "ready" and the page's own milliseconds since
// its navigation started on standard output and ends: the start-up benchmark
// measures the time to that line.
#include "app/application.hpp"
#include "app/memory_policy.hpp"
#include "http/api_endpoints.hpp"
#include "update/update_source.hpp"

#include <tirlo/shell/automation.hpp>

#include <msgpack.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view probe_path = "e2e-ready-probe.js";

// The page script that waits for the sidebar to list `expected` connections,
// lets two frames paint, then calls "e2e_ready".
std::string probe_script(long expected) {
    return "const expected = " + std::to_string(expected) + ";\n" + R"js(
const listed = () => document.querySelectorAll('[data-testid="conn-row"]').length >= expected;
// Sends the page's own clock (milliseconds since its navigation started) as
// one MessagePack uint32 argument.
const report = () =>
  requestAnimationFrame(() =>
    requestAnimationFrame(() => {
      const ms = Math.round(performance.now());
      fetch("/__cmd/e2e_ready", {
        method: "POST",
        headers: { "content-type": "application/msgpack" },
        body: new Uint8Array([0x91, 0xce, ms >>> 24, (ms >>> 16) & 255, (ms >>> 8) & 255, ms & 255]),
      });
    }),
  );
if (listed()) report();
else {
  const watch = new MutationObserver(() => {
    if (!listed()) return;
    watch.disconnect();
    report();
  });
  watch.observe(document.documentElement, { childList: true, subtree: true });
}
)js";
}

// The program's assets, with the probe added to the page.
class ProbedAssets final : public tirlo::AssetSource {
public:
    ProbedAssets(std::shared_ptr<const tirlo::AssetSource> inner, long expected)
        : m_inner(std::move(inner)), m_probe(probe_script(expected)) {}

    std::optional<tirlo::Asset> get(std::string_view path) const override {
        if (path == probe_path) return tirlo::Asset{Bytes(m_probe.begin(), m_probe.end()), "text/javascript"};
        auto asset = m_inner->get(path);
        if (!asset || path != "index.html") return asset;
        std::string page(asset->content.begin(), asset->content.end());
        const auto head_end = page.find("</head>");
        if (head_end == std::string::npos) return asset;
        page.insert(head_end, "<script type=\"module\" src=\"/" + std::string(probe_path) + "\"></script>");
        asset->content.assign(page.begin(), page.end());
        return asset;
    }

private:
    std::shared_ptr<const tirlo::AssetSource> m_inner;
    std::string m_probe;
};

class ReadyCommand final : public tirlo::Command {
public:
    std::string_view name() const override { return "e2e_ready"; }
    asio::awaitable<tirlo::CommandResult> call(tirlo::ContainerRef, tirlo::ByteView args) const override {
        // The page's time since its navigation started, when it sent one.
        long page_ms = -1;
        try {
            auto handle = msgpack::unpack(reinterpret_cast<const char*>(args.data()), args.size());
            const auto& list = handle.get();
            if (list.type == msgpack::type::ARRAY && list.via.array.size == 1 &&
                list.via.array.ptr[0].type == msgpack::type::POSITIVE_INTEGER)
                page_ms = static_cast<long>(list.via.array.ptr[0].via.u64);
        } catch (const std::exception&) {
            // Only the benchmark's breakdown needs it.
        }
        std::printf("ready %ld\n", page_ms);
        std::fflush(stdout);
        std::_Exit(0);
    }
    tirlo::CommandSignature describe(tirlo::TypeCollection&) const override {
        return {"e2e_ready", {}, tirlo::TypeDesc::unit()};
    }
};

} // namespace

int main(int argc, char** argv) {
    bool automated = false;
    long report_ready = -1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--automation") == 0) automated = true;
        if (std::strncmp(argv[i], "--report-ready=", 15) == 0) report_ready = std::strtol(argv[i] + 15, nullptr, 10);
    }

    // The process set-up the program does before its window mode.
    std::signal(SIGPIPE, SIG_IGN);
    zeradeza_client::app::keep_freed_memory_for_reuse();

    auto app = zeradeza_client::app::build_application();
    if (const char* api_base = std::getenv("ZC_E2E_API_BASE"))
        app.bind(std::make_shared<zeradeza_client::http::ApiEndpoints>(
            zeradeza_client::http::ApiEndpoints::all_at(api_base)));
    const char* update_base = std::getenv("ZC_E2E_UPDATE_BASE");
    const char* update_key = std::getenv("ZC_E2E_UPDATE_KEY");
    app.bind(std::make_shared<zeradeza_client::update::UpdateSource>(zeradeza_client::update::UpdateSource{
        update_base ? update_base : "http://127.0.0.1:1", update_key ? update_key : ""}));
    if (report_ready >= 0) {
        app.command(std::make_unique<ReadyCommand>());
        app.assets = std::make_shared<const ProbedAssets>(app.assets, report_ready);
    }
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

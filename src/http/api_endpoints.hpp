// The base addresses of the outside services the program calls. The program
// binds the services' real hosts as one service of the container; test hosts
// bind their loopback servers in its place, and nothing else ever changes
// them.
#pragma once

#include <string>

namespace zeradeza_client::http {

struct ApiEndpoints {
    // Each a scheme and a host with no trailing slash; the callers append
    // their fixed paths.
    std::string anthropic = "https://api.anthropic.com";
    std::string openai = "https://api.openai.com";
    std::string gemini = "https://generativelanguage.googleapis.com";
    std::string nimbrel = "https://api.nimbrel.com";

    // Every service at one base address (a test's loopback server).
    static ApiEndpoints all_at(const std::string& base) { return ApiEndpoints{base, base, base, base}; }
};

} // namespace zeradeza_client::http

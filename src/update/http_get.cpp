/*
 * Fills a request from the caller's limits, runs it through the HTTP client and sorts a failure
 * into one of four kinds. The body is handed on unchanged.
 */
#include "update/http_get.hpp"

#include "http/http_client.hpp"

#include <fmt/format.h>

namespace zeradeza_client::update {

namespace {

constexpr long MAX_REDIRECTS = 10;

HttpGetError::Kind kind_of(const http::HttpFailure& failure) {
    // Tested before the stage, so an oversized body is reported as TooLarge wherever the client
    // stopped.
    if (failure.too_large) return HttpGetError::Kind::TooLarge;
    switch (failure.stage) {
    case http::FailureStage::Status:
        return HttpGetError::Kind::Status;
    case http::FailureStage::NoAnswer:
        return HttpGetError::Kind::Unreachable;
    case http::FailureStage::Read:
        break;
    }
    return HttpGetError::Kind::Body;
}

} // namespace

std::expected<std::string, HttpGetError> http_get(const std::string& url, const HttpGetLimits& limits) {
    http::HttpRequest request;
    request.url = url;
    request.total_timeout = limits.timeout;
    request.max_redirects = MAX_REDIRECTS;
    auto body = http::http_fetch(request, limits.max_body);
    if (body) return std::move(*body);
    const http::HttpFailure& failure = body.error();
    // Starts with the client's own description, which Unreachable and Body keep. The other two
    // kinds get a text naming the status and URL, or the cap.
    HttpGetError error{kind_of(failure), failure.status, failure.description};
    if (error.kind == HttpGetError::Kind::Status) {
        error.detail = fmt::format("HTTP status {} for {}", failure.status, url);
    } else if (error.kind == HttpGetError::Kind::TooLarge) {
        error.detail = fmt::format("the body is larger than {} bytes", limits.max_body);
    }
    return std::unexpected(std::move(error));
}

} // namespace zeradeza_client::update

// The loopback update server of the end-to-end tests: the update tests'
// fixed-answer table as a program. A line "serve <target> <file>" on standard
// input answers every later GET of <target> with the bytes the file holds
// when the line arrives. The program prints "port <n>" once it listens and
// "ok" after each line it took, and runs until its standard input closes.
#include "zc_test/loopback_http.hpp"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

int main() {
    zc_test::LoopbackHttp server;
    const auto port = server.base_url().substr(server.base_url().rfind(':') + 1);
    std::printf("port %s\n", port.c_str());
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string verb, target, file;
        if (!(words >> verb >> target >> file) || verb != "serve") {
            std::printf("unknown line: %s\n", line.c_str());
        } else {
            std::ifstream in(file, std::ios::binary);
            std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            server.set(target, zc_test::HttpAnswer{200, std::move(body), {}});
            std::printf("ok\n");
        }
        std::fflush(stdout);
    }
    return 0;
}

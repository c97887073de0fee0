// Entry point of ZeradEZA Client.
#include "app/program.hpp"

int main(int argc, char** argv) {
    return zeradeza_client::app::run_program(argc, argv);
}

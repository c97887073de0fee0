// Whether failed statements are sent for explanation, and whether a key is stored.
#pragma once

namespace zeradeza_client::diagnose {

struct DiagnoseSettings {
    bool enabled = false;
    bool key_set = false;

    bool operator==(const DiagnoseSettings&) const = default;
};

} // namespace zeradeza_client::diagnose

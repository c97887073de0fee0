// The keychain over libsecret. Items are matched by the three attributes
// service, username and target only, not by schema name, so an item another
// program wrote for the same entry is found and updated rather than doubled.
// libsecret negotiates an encrypted session, so secrets never cross the bus in
// the clear.
#include "store/keychain.hpp"

#include <fmt/format.h>
#include <libsecret/secret.h>

#include <memory>

namespace zeradeza_client::store {

namespace {

// TARGET is part of the lookup, so changing it would orphan existing entries; the other two are
// written only when an item is created and can differ between items.
constexpr const char* TARGET = "default";
constexpr const char* APPLICATION = "zeradeza-client-keychain";
constexpr const char* ACCESS_LAYER = "zeradeza-client keychain 1";

// The static gives the schema one lasting address for every libsecret call. "application" is
// listed so that keychain_set may store it, though lookups leave it out; the entry with a null
// name ends the attribute list.
const SecretSchema* schema() {
    static const SecretSchema SCHEMA = {
        "com.zeradeza.client.Keychain",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &SCHEMA;
}

// These deleters tie each GLib or libsecret object to a unique_ptr, which skips the deleter for
// null, so none of them needs a null check.
struct GErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
struct GObjectUnref {
    void operator()(gpointer o) const { g_object_unref(o); }
};
struct HashTableUnref {
    void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
// Frees the list nodes and drops the reference held on each item, so a SecretItem pointer taken
// from the list must not outlive it.
struct ItemListFree {
    void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
};
struct SecretValueUnref {
    void operator()(SecretValue* v) const { secret_value_unref(v); }
};

using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using ServicePtr = std::unique_ptr<SecretService, GObjectUnref>;
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;
using ItemListPtr = std::unique_ptr<GList, ItemListFree>;
using ValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

// Prefix for failures to reach an entry, such as a locked or missing one; platform_failure covers
// the rest, including several matches for one account.
std::string access_failure(std::string_view description) {
    return fmt::format("Couldn't access platform secure storage: {}", description);
}

std::string platform_failure(std::string_view description) {
    return fmt::format("Platform secure storage failure: {}", description);
}

const char* const NO_SERVICE = "No DBus session or Secret Service provider found";

// Error codes are unique only within their domain, so each code is compared together with its
// domain. A SECRET_ERROR with any other code falls through to the last line, which passes on the
// library's own message. The error must not be null, and the caller still owns it.
std::string error_text(const GError* error) {
    if (error->domain == SECRET_ERROR) {
        if (error->code == SECRET_ERROR_IS_LOCKED) return access_failure("Secret Service: object locked");
        if (error->code == SECRET_ERROR_NO_SUCH_OBJECT) return access_failure("Secret Service: no result found");
    }
    // The calls in this file pass no cancellable, so a cancelled error does not come from this
    // program cancelling its own request.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        return access_failure("Secret Service: unlock prompt was dismissed");
    }
    if (error->domain == G_DBUS_ERROR &&
        (error->code == G_DBUS_ERROR_SERVICE_UNKNOWN || error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER ||
         error->code == G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND || error->code == G_DBUS_ERROR_SPAWN_EXEC_FAILED)) {
        return platform_failure(NO_SERVICE);
    }
    return platform_failure(error->message);
}

// The service with an open session, or the error text. A session bus that
// cannot be reached at all is reported as a missing provider.
[[nodiscard]] std::expected<ServicePtr, std::string> connect_service() {
    GError* raw = nullptr;
    // Only probes the bus: the reference is dropped at once, and the error's own text is replaced
    // by NO_SERVICE. On success raw stays null and can be reused for the next call.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
    if (bus == nullptr) {
        ErrorPtr error(raw);
        return std::unexpected(platform_failure(NO_SERVICE));
    }
    g_object_unref(bus);
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw);
    if (service == nullptr) {
        ErrorPtr error(raw);
        return std::unexpected(error_text(error.get()));
    }
    return ServicePtr(service);
}

// The table frees its keys and values with g_free, so everything inserted must be a heap copy; a
// bare literal would be freed as if it were allocated. g_strndup is used for the views because a
// string_view need not end in a null byte.
AttributesPtr lookup_attributes(std::string_view account) {
    GHashTable* attributes = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    g_hash_table_insert(attributes, g_strdup("service"), g_strndup(KEYCHAIN_SERVICE.data(), KEYCHAIN_SERVICE.size()));
    g_hash_table_insert(attributes, g_strdup("username"), g_strndup(account.data(), account.size()));
    g_hash_table_insert(attributes, g_strdup("target"), g_strdup(TARGET));
    return AttributesPtr(attributes);
}

// Keeps the service alive alongside its items, and keychain_set stores through it. Members are
// destroyed in reverse order, so the items are released before the service.
struct Found {
    ServicePtr service;
    ItemListPtr items;
};

// Every item of the account, unlocked where the service allows it.
[[nodiscard]] std::expected<Found, std::string> find_items(std::string_view account, bool load_secrets) {
    auto service = connect_service();
    if (!service) return std::unexpected(service.error());
    auto attributes = lookup_attributes(account);
    // Without SECRET_SEARCH_ALL the search would return only the first match, and single_item
    // could not notice duplicates. Secrets are loaded for keychain_get alone; setting and deleting
    // do not need the old value.
    const int flags = SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | (load_secrets ? SECRET_SEARCH_LOAD_SECRETS : 0);
    GError* raw = nullptr;
    GList* items = secret_service_search_sync(service->get(), schema(), attributes.get(),
                                              static_cast<SecretSearchFlags>(flags), nullptr, &raw);
    // The error is tested rather than the list, because a null list is also the normal answer when
    // nothing matches.
    if (raw != nullptr) {
        ErrorPtr error(raw);
        g_list_free_full(items, g_object_unref);
        return std::unexpected(error_text(error.get()));
    }
    return Found{std::move(*service), ItemListPtr(items)};
}

// The single item of the account: nullptr when none; an error when several
// match, since changing one of them would leave the entry ambiguous.
[[nodiscard]] std::expected<SecretItem*, std::string> single_item(const Found& found, std::string_view account) {
    const guint count = g_list_length(found.items.get());
    if (count == 0) return nullptr;
    if (count > 1) {
        return std::unexpected(
            platform_failure(fmt::format("{} keychain items match the entry of account \"{}\"", count, account)));
    }
    auto* item = static_cast<SecretItem*>(found.items->data);
    // The search asked for unlocking, yet an item may remain locked, for example after a dismissed
    // prompt; that becomes an error here, before any caller reads or changes it.
    if (secret_item_get_locked(item)) return std::unexpected(access_failure("Secret Service: object locked"));
    return item;
}

} // namespace

std::expected<std::optional<std::string>, std::string> keychain_get(std::string_view account) {
    auto found = find_items(account, true);
    if (!found) return std::unexpected(found.error());
    auto item = single_item(*found, account);
    if (!item) return std::unexpected(item.error());
    // Two levels are at work: the expected carries a failure, while a null pointer inside it means
    // that no entry exists.
    if (*item == nullptr) return std::nullopt;
    ValuePtr value(secret_item_get_secret(*item));
    if (!value) return std::unexpected(access_failure("Secret Service: no result found"));
    gsize length = 0;
    // data points into value, so it is copied by length before value is released. An empty secret
    // comes back as an empty string, not as nullopt.
    const gchar* data = secret_value_get(value.get(), &length);
    if (!g_utf8_validate(data, static_cast<gssize>(length), nullptr)) {
        return std::unexpected(std::string("Data is not UTF-8 encoded"));
    }
    return std::string(data, length);
}

std::expected<void, std::string> keychain_set(std::string_view account, std::string_view secret) {
    auto found = find_items(account, false);
    if (!found) return std::unexpected(found.error());
    auto item = single_item(*found, account);
    if (!item) return std::unexpected(item.error());
    // The size is passed explicitly because secret need not be null-terminated.
    ValuePtr value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    GError* raw = nullptr;
    // An existing item gets only a new secret; its label and attributes stay as they were.
    if (*item != nullptr) {
        if (!secret_item_set_secret_sync(*item, value.get(), nullptr, &raw)) {
            ErrorPtr error(raw);
            return std::unexpected(error_text(error.get()));
        }
        return {};
    }
    auto attributes = lookup_attributes(account);
    // Added only for the new item. Were it part of lookup_attributes, items lacking this attribute
    // would no longer be found.
    g_hash_table_insert(attributes.get(), g_strdup("application"), g_strdup(APPLICATION));
    const std::string label = fmt::format("{}@{}:{} ({})", account, KEYCHAIN_SERVICE, TARGET, ACCESS_LAYER);
    if (!secret_service_store_sync(found->service.get(), schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                   label.c_str(), value.get(), nullptr, &raw)) {
        ErrorPtr error(raw);
        return std::unexpected(error_text(error.get()));
    }
    return {};
}

// With several matches single_item fails first, so nothing is deleted.
std::expected<void, std::string> keychain_delete(std::string_view account) {
    auto found = find_items(account, false);
    if (!found) return std::unexpected(found.error());
    auto item = single_item(*found, account);
    if (!item) return std::unexpected(item.error());
    if (*item == nullptr) return {};
    GError* raw = nullptr;
    if (!secret_item_delete_sync(*item, nullptr, &raw)) {
        ErrorPtr error(raw);
        return std::unexpected(error_text(error.get()));
    }
    return {};
}

} // namespace zeradeza_client::store

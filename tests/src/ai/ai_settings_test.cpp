// The assistant's settings as stored pairs, and its keys in the real Secret
// Service.
#include "ai/ai_settings_store.hpp"
#include "zc_test/keyed_store.hpp"

#include <gtest/gtest.h>

namespace zeradeza_client::ai {
namespace {

using testing::KeyedStoreTest;
using zc_test::run_async;

struct FromMapCase {
    const char* name;
    store::Settings stored;
    AiSettings expected;
};

AiSettings defaults() {
    AiSettings s;
    s.provider = AiProvider::Anthropic;
    s.model = "claude-opus-5";
    s.effort = "high";
    s.send_schema = true;
    s.read_only = false;
    s.max_tokens = 4096;
    return s;
}

AiSettings with(auto change) {
    AiSettings s = defaults();
    change(s);
    return s;
}

class AiSettingsFromMap : public ::testing::TestWithParam<FromMapCase> {};

TEST_P(AiSettingsFromMap, ReadsEachPairByItsRule) {
    EXPECT_EQ(ai_settings_from_map(GetParam().stored), GetParam().expected);
}

const FromMapCase FROM_MAP_CASES[] = {
    {"Empty", {}, defaults()},
    // Only the exact variant name counts; the model then comes from Anthropic's key.
    {"ProviderInWrongCase",
     {{"ai.provider", "openai"}, {"ai.model.anthropic", "claude-x"}, {"ai.model.openai", "gpt-x"}},
     with([](AiSettings& s) { s.model = "claude-x"; })},
    {"OtherProviderKeepsItsOwnModel",
     {{"ai.provider", "OpenAi"}, {"ai.model.anthropic", "claude-x"}, {"ai.model.openai", "gpt-x"}},
     with([](AiSettings& s) {
         s.provider = AiProvider::OpenAi;
         s.model = "gpt-x";
     })},
    {"GeminiDefaultModel", {{"ai.provider", "Gemini"}}, with([](AiSettings& s) {
         s.provider = AiProvider::Gemini;
         s.model = "gemini-3-pro";
     })},
    {"BlankModelIsTheDefault", {{"ai.model.anthropic", " \t "}}, defaults()},
    {"ModelKeepsItsBlanks", {{"ai.model.anthropic", " my-model "}}, with([](AiSettings& s) {
         s.model = " my-model ";
     })},
    {"EmptyEffortStaysEmpty", {{"ai.effort", ""}}, with([](AiSettings& s) { s.effort = ""; })},
    {"SwitchesOnlyOnExactlyOne", {{"ai.send_schema", "true"}, {"ai.read_only", "1"}}, with([](AiSettings& s) {
         s.send_schema = false;
         s.read_only = true;
     })},
    {"SchemaOffAndReadOnlyOff", {{"ai.send_schema", "0"}, {"ai.read_only", " 1"}}, with([](AiSettings& s) {
         s.send_schema = false;
     })},
    {"TokensBelowRange", {{"ai.max_tokens", "100"}}, with([](AiSettings& s) { s.max_tokens = 256; })},
    {"TokensAboveRange", {{"ai.max_tokens", "50000"}}, with([](AiSettings& s) { s.max_tokens = 32000; })},
    {"TokensWithPlus", {{"ai.max_tokens", "+300"}}, with([](AiSettings& s) { s.max_tokens = 300; })},
    {"TokensLeadingBlank", {{"ai.max_tokens", " 300"}}, defaults()},
    {"TokensBeyond32Bits", {{"ai.max_tokens", "4294967296"}}, defaults()},
    {"TokensLargest32Bit", {{"ai.max_tokens", "4294967295"}}, with([](AiSettings& s) { s.max_tokens = 32000; })},
    {"TokensLoneSign", {{"ai.max_tokens", "+"}}, defaults()},
    {"TokensNegative", {{"ai.max_tokens", "-300"}}, defaults()},
    {"TokensEmpty", {{"ai.max_tokens", ""}}, defaults()},
};

INSTANTIATE_TEST_SUITE_P(Cases, AiSettingsFromMap, ::testing::ValuesIn(FROM_MAP_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

class AiSettingsStore : public KeyedStoreTest {};

TEST_F(AiSettingsStore, FreshStoreAndEmptyKeychainGiveTheDefaults) {
    auto loaded = run_async(load_ai_settings(meta()));
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(*loaded, defaults());
}

TEST_F(AiSettingsStore, KeyedProvidersInVariantOrderAndBlankKeysDoNotCount) {
    store_key("ai.gemini.api-key", "AIza-gemini");
    store_key("ai.openai.api-key", "sk-openai");
    store_key("ai.anthropic.api-key", " \n ");

    auto loaded = run_async(load_ai_settings(meta()));
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->keyed_providers, (std::vector{AiProvider::OpenAi, AiProvider::Gemini}));
    EXPECT_FALSE(loaded->key_set);

    auto switched = run_async(set_ai_settings(meta(), with([](AiSettings& s) { s.provider = AiProvider::Gemini; })));
    ASSERT_TRUE(switched) << switched.error();
    EXPECT_TRUE(switched->key_set);
}

TEST_F(AiSettingsStore, WritesSixPairsAndLeavesTheOtherModelsAlone) {
    ASSERT_TRUE(
        run_async(meta().set_setting({{"ai.model.anthropic", "claude-kept"}, {"ai.model.gemini", "gemini-kept"}})));
    AiSettings sent;
    sent.provider = AiProvider::OpenAi;
    sent.model = "";
    sent.effort = "whatever";
    sent.send_schema = false;
    sent.read_only = true;
    sent.max_tokens = 10;
    // Whatever the caller claims about keys is recomputed.
    sent.key_set = true;
    sent.keyed_providers = {AiProvider::Anthropic};

    auto saved = run_async(set_ai_settings(meta(), sent));
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(stored_settings(), (store::Settings{{"ai.effort", "whatever"},
                                                  {"ai.max_tokens", "256"},
                                                  {"ai.model.anthropic", "claude-kept"},
                                                  {"ai.model.gemini", "gemini-kept"},
                                                  {"ai.model.openai", ""},
                                                  {"ai.provider", "OpenAi"},
                                                  {"ai.read_only", "1"},
                                                  {"ai.send_schema", "0"}}));
    AiSettings expected = sent;
    expected.model = "gpt-5";
    expected.max_tokens = 256;
    expected.key_set = false;
    expected.keyed_providers = {};
    EXPECT_EQ(*saved, expected);
}

TEST_F(AiSettingsStore, AnUnreadableStoreFailsLoadingAndSaving) {
    // A file where the data folder should be: the store cannot open meta.db.
    const std::string blocked = zc_test::scratch_dir("ai-blocked-store") + "/not-a-folder";
    {
        std::FILE* f = std::fopen(blocked.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    ::setenv("XDG_DATA_HOME", blocked.c_str(), 1);
    store::MetaStore broken;

    auto loaded = run_async(load_ai_settings(broken));
    ASSERT_FALSE(loaded);
    EXPECT_FALSE(loaded.error().empty());
    EXPECT_FALSE(run_async(set_ai_settings(broken, defaults())));
}

struct KeyCase {
    const char* name;
    AiProvider provider;
    const char* key;
    // The stored key afterwards; nothing for no entry.
    std::optional<std::string> stored;
    // The answer, or the failure text.
    std::expected<bool, std::string> answer;
};

class AiKeys : public KeyedStoreTest, public ::testing::WithParamInterface<KeyCase> {};

const char* account_of(AiProvider provider) {
    return provider == AiProvider::Anthropic ? "ai.anthropic.api-key"
           : provider == AiProvider::OpenAi  ? "ai.openai.api-key"
                                             : "ai.gemini.api-key";
}

TEST_P(AiKeys, StoresTrimmedKeysRemovesBlankOnesAndRefusesOthers) {
    const auto& c = GetParam();
    // A key stored earlier, which a refused key must leave in place.
    store_key(account_of(c.provider), "earlier");
    EXPECT_EQ(set_ai_key(c.provider, c.key), c.answer);
    EXPECT_EQ(stored_key(account_of(c.provider)), c.stored);
}

const KeyCase KEY_CASES[] = {
    {"BlankRemoves", AiProvider::OpenAi, " \t\n ", std::nullopt, false},
    {"TrimmedAnthropic", AiProvider::Anthropic, "  sk-ant-api03-abc \n", "sk-ant-api03-abc", true},
    {"TrimmedGemini", AiProvider::Gemini, "\u2003AIzaSyExample\u2003", "AIzaSyExample", true},
    {"WrongPrefix", AiProvider::Anthropic, "sk-proj-abc", "earlier",
     std::unexpected(std::string("That does not look like an Anthropic API key — they start with `sk-ant-`. Get one "
                                 "at https://console.anthropic.com/settings/keys."))},
    {"PrefixIsCaseSensitive", AiProvider::OpenAi, "SK-abc", "earlier",
     std::unexpected(std::string("That does not look like an OpenAI API key — they start with `sk-`. Get one at "
                                 "https://platform.openai.com/api-keys."))},
    {"ShorterThanPrefix", AiProvider::Gemini, "AIz", "earlier",
     std::unexpected(std::string("That does not look like an Google Gemini API key — they start with `AIza`. Get one "
                                 "at https://aistudio.google.com/app/apikey."))},
    // A line break inside would start a header of its own in the request.
    {"ControlCharacterInside", AiProvider::OpenAi, "sk-abc\r\nx-evil: 1", "earlier",
     std::unexpected(std::string(
         "That does not look like an OpenAI API key — it holds a control character. Paste the key again."))},
};

INSTANTIATE_TEST_SUITE_P(Cases, AiKeys, ::testing::ValuesIn(KEY_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AiSettingsStore, RemovingAKeyThatWasNeverStoredSucceeds) {
    EXPECT_EQ(set_ai_key(AiProvider::Gemini, ""), false);
    EXPECT_EQ(stored_key("ai.gemini.api-key"), std::nullopt);
}

} // namespace
} // namespace zeradeza_client::ai

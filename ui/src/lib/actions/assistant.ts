// The assistant panel's operations: the conversation, a question and its
// streamed answer, the AI settings and keys, and what the user does with a
// proposed statement. Answers arrive as events; each event finds its message
// by the id the question was sent with, so an answer of a conversation that
// has since been replaced finds nothing and is dropped.
import {
  api,
  type AiDeltaEvent,
  type AiDoneEvent,
  type AiErrorEvent,
  type AiMode,
  type AiProvider,
  type AiSettings,
} from "../../generated/bindings";
import { eventStore } from "@tirlo/runtime";
import { selectorActions } from "./selectors";
import { tabActions } from "./tabs";
import { dialogActions } from "./dialogs";
import { queryActions } from "./query";
import { appState } from "../state.svelte";
import { randomId } from "../shared";
import { copyText } from "../clipboard";
import { printedError, storeKey } from "../storedKey";
import { buildAiContext, chatHistory, noKeyMessage, type AssistantMessage } from "../assistant";

function answer(id: string | undefined): AssistantMessage | null {
  const found = appState.ai.chat.messages.find((m) => m.id === id);
  return found && found.role === "assistant" ? found : null;
}

/**
 * An answer is streaming while a message of the shown conversation still
 * waits for its end; the end of an answer that belongs to a replaced
 * conversation leaves a new question's answer streaming.
 */
function refreshBusy(): void {
  appState.ai.busy = appState.ai.chat.messages.some((m) => m.role === "assistant" && m.streaming);
}

function onDelta(event: AiDeltaEvent | undefined): void {
  if (!event) return;
  const message = answer(event.id);
  if (message) message.text += event.text;
}

function onDone(event: AiDoneEvent | undefined): void {
  if (!event) return;
  const message = answer(event.id);
  if (message) {
    message.streaming = false;
    message.tokens = { in: event.input_tokens, out: event.output_tokens };
  }
  refreshBusy();
}

function onError(event: AiErrorEvent | undefined): void {
  if (!event) return;
  const message = answer(event.id);
  if (message) {
    message.streaming = false;
    message.error = event.message;
    appState.error = event.message;
  }
  refreshBusy();
}

let subscribed = false;

/** Listens to the answer events from the first use on, for the page's life. */
function subscribeOnce(): void {
  if (subscribed) return;
  subscribed = true;
  eventStore("ai:delta").subscribe(onDelta);
  eventStore("ai:done").subscribe(onDone);
  eventStore("ai:error").subscribe(onError);
}

/** The table the active tab shows, when it is a table tab. */
function focusedTable(): string | null {
  return selectorActions.activeBrowse()?.table ?? null;
}

export const assistantActions = {
  openAi(): void {
    appState.ai.open = true;
    subscribeOnce();
    if (!appState.ai.settings) void assistantActions.loadAiSettings();
  },

  closeAi(): void {
    appState.ai.open = false;
  },

  toggleAi(): void {
    if (appState.ai.open) assistantActions.closeAi();
    else assistantActions.openAi();
  },

  newAiChat(): void {
    appState.ai.chat = { id: randomId(), messages: [] };
    appState.ai.busy = false;
  },

  setAiMode(mode: AiMode): void {
    appState.ai.mode = mode;
  },

  async loadAiSettings(): Promise<void> {
    try {
      appState.ai.settings = await api.ai_settings();
    } catch (e) {
      appState.error = printedError(e);
    }
  },

  async saveAiSettings(settings: AiSettings): Promise<void> {
    const ai = appState.ai;
    if (ai.settings && settings.provider !== ai.settings.provider) ai.models = [];
    try {
      ai.settings = await api.set_ai_settings(settings);
      appState.status = "Settings saved.";
    } catch (e) {
      appState.error = printedError(e);
    }
  },

  /** Stores the provider's key (an empty one removes it); true when a key is now stored. */
  async saveAiKey(provider: AiProvider, key: string): Promise<boolean> {
    return storeKey(() => api.set_ai_key(provider, key), assistantActions.loadAiSettings, {
      stored: "API key stored in the keychain.",
      removed: "API key removed.",
    });
  },

  async loadAiModels(provider: AiProvider): Promise<void> {
    const ai = appState.ai;
    ai.modelsBusy = true;
    appState.error = "";
    try {
      ai.models = await api.ai_models(provider);
      appState.status = `${ai.models.length} models available.`;
    } catch (e) {
      ai.models = [];
      appState.error = printedError(e);
    } finally {
      ai.modelsBusy = false;
    }
  },

  async askAi(text: string): Promise<void> {
    const question = text.trim();
    const ai = appState.ai;
    if (!question || ai.busy) return;
    subscribeOnce();
    const settings = ai.settings;
    if (!settings || !settings.key_set) {
      appState.error = noKeyMessage(settings);
      dialogActions.openSettings("ai");
      return;
    }
    const id = randomId() + randomId();
    ai.chat.messages.push({ id: randomId(), role: "user", text: question, mode: ai.mode });
    ai.chat.messages.push({ id, role: "assistant", text: "", streaming: true, tokens: null });
    ai.busy = true;
    appState.error = "";
    const history = chatHistory(ai.chat.messages);
    const context = buildAiContext({
      active: selectorActions.active(),
      activeDb: appState.activeDb,
      table: focusedTable(),
      schema: appState.schema,
      sendSchema: settings.send_schema,
    });
    try {
      await api.ai_ask(id, ai.mode, history, context);
    } catch (e) {
      const text = printedError(e);
      const message = answer(id);
      if (message) {
        message.streaming = false;
        message.error = text;
      }
      refreshBusy();
      appState.error = text;
    }
  },

  async copySql(text: string): Promise<void> {
    await copyText(text);
    appState.status = "Copied.";
  },

  useSql(text: string): void {
    tabActions.newQuery(text, "AI query");
    appState.status = "Opened in a new query tab — ⌘↵ to run it.";
  },

  async runSql(text: string): Promise<void> {
    tabActions.newQuery(text, "AI query");
    await queryActions.run();
  },
};

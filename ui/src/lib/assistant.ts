// What the assistant panel knows without the back end: the providers and
// modes it offers, how an answer is cut into prose and runnable SQL, which
// statements only read, and how the conversation and the context of a
// question are put together.
import type { AiContext, AiMode, AiProvider, AiSettings, AiTurn } from "../generated/bindings";
import type { ConnEntry } from "./shared";
import { engineDisplayName } from "./shared";

export interface ProviderInfo {
  id: AiProvider;
  label: string;
  /** Where the provider's keys are made. */
  keyPage: string;
  /** How every key of the provider begins; the key box's placeholder. */
  keyPrefix: string;
  /** Whether the provider's requests carry an effort level. */
  effort: boolean;
}

export const aiProviders: readonly ProviderInfo[] = [
  {
    id: "Anthropic",
    label: "Anthropic — Claude",
    keyPage: "https://console.anthropic.com/settings/keys",
    keyPrefix: "sk-ant-",
    effort: true,
  },
  { id: "OpenAi", label: "OpenAI", keyPage: "https://platform.openai.com/api-keys", keyPrefix: "sk-", effort: false },
  {
    id: "Gemini",
    label: "Google Gemini",
    keyPage: "https://aistudio.google.com/app/apikey",
    keyPrefix: "AIza",
    effort: false,
  },
];

/** The provider's row; the first stands in while no settings are loaded. */
export function providerInfo(provider: AiProvider | null | undefined): ProviderInfo {
  return aiProviders.find((p) => p.id === provider) ?? aiProviders[0];
}

/** The label up to " — ": "Anthropic", "OpenAI", "Google Gemini". */
export function providerShortName(provider: AiProvider | null | undefined): string {
  return providerInfo(provider).label.split(" — ")[0];
}

export const effortLevels = ["low", "medium", "high", "xhigh", "max"] as const;

export const aiModes: readonly { id: AiMode; label: string; tooltip: string }[] = [
  { id: "Generate", label: "generate", tooltip: "Write SQL from a description" },
  { id: "Explain", label: "explain", tooltip: "Explain SQL you already have" },
  { id: "Optimize", label: "optimize", tooltip: "Make a slow query faster" },
  { id: "Migrate", label: "migrate", tooltip: "Schema-change DDL, in order" },
  { id: "Ask", label: "ask", tooltip: "Anything else" },
];

export interface UserMessage {
  id: string;
  role: "user";
  text: string;
  mode: AiMode;
}

export interface AssistantMessage {
  id: string;
  role: "assistant";
  text: string;
  streaming: boolean;
  tokens: { in: number; out: number } | null;
  error?: string;
}

export type ChatMessage = UserMessage | AssistantMessage;

/**
 * The message the global error shows when a question cannot go out for want
 * of a key; "AI" names the provider while no settings are loaded.
 */
export function noKeyMessage(settings: AiSettings | null): string {
  const name = settings ? providerInfo(settings.provider).label : "AI";
  return `No ${name} API key set — add one in Settings (⌘,) → AI.`;
}

/**
 * The conversation as the back end is sent it: every finished message that
 * has text, in order, with neighbours of one role joined by a blank line.
 */
export function chatHistory(messages: readonly ChatMessage[]): AiTurn[] {
  const turns: AiTurn[] = [];
  for (const message of messages) {
    if (message.role === "assistant" && message.streaming) continue;
    if (!message.text.trim()) continue;
    const last = turns.at(-1);
    if (last && last.role === message.role) last.text += "\n\n" + message.text;
    else turns.push({ role: message.role, text: message.text });
  }
  return turns;
}

export interface ContextInput {
  active: ConnEntry | null;
  activeDb: string | null;
  /** The table of the active tab when it is a table tab. */
  table: string | null;
  schema: Record<string, string[]>;
  sendSchema: boolean;
}

/** Where the user stands, as the assistant is told it with each question. */
export function buildAiContext(input: ContextInput): AiContext {
  return {
    engine: engineDisplayName(input.active?.engine),
    database: input.activeDb ?? "",
    table: input.table ?? "",
    schema: input.sendSchema ? { ...input.schema } : {},
    read_only: input.active?.read_only ?? false,
  };
}

export interface AnswerBlock {
  kind: "text" | "sql";
  body: string;
  /** The block's closing fence has not arrived yet. */
  partial: boolean;
}

const FENCE = "```";
const COMPLETE_BLOCK = /```(\w*)\r?\n([\s\S]*?)```/g;
const OPENING = /^(\w*)(?:\r?\n)?([\s\S]*)$/;

function fencedKind(language: string): "text" | "sql" {
  const lower = language.toLowerCase();
  return lower === "sql" || lower === "" ? "sql" : "text";
}

/**
 * Cuts an answer, complete or still arriving, into prose and fenced blocks.
 * Untagged and sql-tagged blocks are SQL; a block whose closing fence has not
 * come yet is partial. Blank blocks are dropped, partial ones kept.
 */
export function parseAnswerBlocks(text: string): AnswerBlock[] {
  const blocks: AnswerBlock[] = [];
  let at = 0;
  for (const match of text.matchAll(COMPLETE_BLOCK)) {
    blocks.push({ kind: "text", body: text.slice(at, match.index), partial: false });
    blocks.push({ kind: fencedKind(match[1]), body: match[2], partial: false });
    at = match.index + match[0].length;
  }
  const rest = text.slice(at);
  const open = rest.indexOf(FENCE);
  if (open >= 0) {
    const before = rest.slice(0, open);
    if (before.trim()) blocks.push({ kind: "text", body: before, partial: false });
    const [, language, body] = OPENING.exec(rest.slice(open + FENCE.length)) as RegExpExecArray;
    blocks.push({ kind: fencedKind(language), body, partial: true });
  } else {
    blocks.push({ kind: "text", body: rest, partial: false });
  }
  return blocks.filter((block) => block.partial || block.body.trim() !== "");
}

const READING_START = /^(select|with|show|describe|desc|explain|pragma)\b/;

/** Whether a statement only reads, judged by its first word once comments are blanked. */
export function isReadOnlySql(sql: string): boolean {
  const bare = sql
    .replace(/\/\*[\s\S]*?\*\//g, " ")
    .replace(/--[^\n]*/g, " ")
    .trim()
    .toLowerCase();
  return READING_START.test(bare);
}

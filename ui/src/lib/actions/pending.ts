// Operations that the main window, the menus and the keyboard already offer
// but whose screens come with later features. They change nothing yet, so a
// shortcut or menu entry is harmless until its screen is added.
import type { SchemaObject } from "../types";

export const pendingActions = {
  /** Looks for a newer release; silent at start-up (updates). */
  async checkUpdate(_silent = false): Promise<void> {},

  /** Opens the Info & DDL dialog of an object (object information). */
  showObjectInfo(_obj: SchemaObject): void {},

  /** Opens the summary dialog of an object (object information). */
  openSummarize(_obj: SchemaObject): void {},

  /** Opens the slice extraction of a table (data tools). */
  openSubset(_table: string): void {},

  /** Opens the table designer (table designer). */
  openDesigner(_obj: SchemaObject): void {},

  /** Reads the error-diagnosis settings at start-up (settings). */
  async loadDiagnoseSettings(): Promise<void> {},
};

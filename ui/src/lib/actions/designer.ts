// The table designer dialog: read the table's columns, edit them, preview
// the ALTER statements and apply them through the production confirmation.
import { api, type AlterSpec, type SchemaObject } from "../../generated/bindings";
import { errorText } from "@tirlo/runtime";
import { selectorActions } from "./selectors";
import { productionActions } from "./production";
import { connectionActions } from "./connections";
import { appState } from "../state.svelte";
import { closeOverlay, openOverlay, overlay } from "../overlays";
import { addedColumn, alterSpecOf, designerOf } from "../designer";
import { clearFailure, showFailure } from "../dialogFailure";

export const designerActions = {
  async openDesigner(obj: SchemaObject): Promise<void> {
    closeOverlay("objectMenu");
    const conn = selectorActions.active();
    const db = appState.activeDb;
    if (!conn || db === null) return;
    try {
      const meta = await api.table_metadata(conn.id, db, obj.name);
      openOverlay("designer", designerOf(conn.id, db, obj.name, meta.columns));
    } catch (e) {
      appState.error = errorText(e);
    }
  },

  designerAddColumn(): void {
    overlay("designer")?.columns.push(addedColumn());
  },

  buildAlterSpec(): AlterSpec {
    const designer = overlay("designer");
    if (!designer) throw new Error("The table designer is not open.");
    return alterSpecOf(designer);
  },

  async previewDesigner(): Promise<void> {
    const designer = overlay("designer");
    if (!designer) return;
    clearFailure(designer);
    try {
      const statements = await api.preview_alter(designer.connId, designerActions.buildAlterSpec());
      if (overlay("designer") === designer) designer.preview = statements;
    } catch (e) {
      showFailure(designer, e);
    }
  },

  async applyDesigner(): Promise<void> {
    const designer = overlay("designer");
    if (!designer) return;
    clearFailure(designer);
    try {
      const spec = designerActions.buildAlterSpec();
      const applied = await productionActions.withProdConfirm((confirmed) =>
        api.apply_alter(designer.connId, spec, confirmed),
      );
      if (applied === null) return;
      closeOverlay(designer);
      appState.status = `Applied ${applied} ALTER statement(s).`;
      if (appState.activeDb !== null) await connectionActions.selectDatabase(appState.activeDb);
    } catch (e) {
      showFailure(designer, e);
    }
  },

  closeDesigner(): void {
    closeOverlay("designer");
  },
};

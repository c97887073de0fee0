// The table designer's record and the schema change it stands for.
import type { AlterSpec, ColumnInfo } from "../generated/bindings";

export interface DesignerColumn {
  /** The column's current name; null for an added column. */
  orig: string | null;
  origType?: string;
  origNullable?: boolean;
  name: string;
  data_type: string;
  nullable: boolean;
  isNew: boolean;
  drop: boolean;
}

export interface DesignerRecord {
  /** The connection the table was read from; preview and apply go to it. */
  connId: string;
  database: string;
  table: string;
  renameTable: string;
  preview: string[] | null;
  /** The last failure of the dialog's own actions, which it shows (dialogFailure.ts). */
  error: string;
  columns: DesignerColumn[];
}

export function designerOf(
  connId: string,
  database: string,
  table: string,
  columns: readonly ColumnInfo[],
): DesignerRecord {
  return {
    connId,
    database,
    table,
    renameTable: table,
    preview: null,
    error: "",
    columns: columns.map((c) => ({
      orig: c.name,
      origType: c.data_type,
      origNullable: c.nullable,
      name: c.name,
      data_type: c.data_type,
      nullable: c.nullable,
      isNew: false,
      drop: false,
    })),
  };
}

export function addedColumn(): DesignerColumn {
  return { orig: null, name: "", data_type: "VARCHAR(255)", nullable: true, isNew: true, drop: false };
}

/**
 * The changes the edited column list asks for. Texts go as typed: the server
 * trims, validates and orders the statements.
 */
export function alterSpecOf(designer: DesignerRecord): AlterSpec {
  const spec: AlterSpec = {
    database: designer.database,
    table: designer.table,
    rename_table: null,
    rename: [],
    modify: [],
    drop: [],
    add: [],
  };
  for (const column of designer.columns) {
    if (column.isNew || column.orig === null) {
      if (column.name !== "")
        spec.add.push({ name: column.name, data_type: column.data_type, nullable: column.nullable });
      continue;
    }
    if (column.drop) {
      // Dropped under its old name: a rename typed before the drop means nothing.
      spec.drop.push(column.orig);
      continue;
    }
    if (column.name !== column.orig) spec.rename.push({ from: column.orig, to: column.name });
    if (column.data_type !== column.origType || column.nullable !== column.origNullable) {
      spec.modify.push({ name: column.name, data_type: column.data_type, nullable: column.nullable });
    }
  }
  if (designer.renameTable !== "" && designer.renameTable !== designer.table) spec.rename_table = designer.renameTable;
  return spec;
}

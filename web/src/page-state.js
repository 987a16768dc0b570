// Page-wide state shared by the page's modules. Everything persistent lives in the service.
export const page = {
  // The settings record as last received from or sent to the service; changed in place and
  // posted back whole.
  settings: null,
  // The document record shown in the article, or null on the welcome screen.
  doc: null,
  // "preview", "split" or "edit".
  viewMode: 'preview',
  // Root of the folder shown in the file tree, or null.
  folderRoot: null,
  // Paths of the open tabs, in their order, and the active one (or null).
  tabs: [],
  activeTab: null,
  // The editor controller once the editor is set up; it answers isDirty() and save(force).
  editor: null,
};

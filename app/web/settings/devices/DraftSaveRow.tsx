// The save row under a device's drafted fields.

import type {DeviceDraft} from './device_draft';

export function DraftSaveRow({draft}: {draft: DeviceDraft}) {
  return (
    <div className="settings-row">
      <button type="button" className="btn-secondary" disabled={!draft.dirty} onClick={draft.save}>
        Save
      </button>
      {draft.dirty && <span className="settings-muted">Unsaved changes</span>}
      {!draft.dirty && draft.saved && <span className="result-line result-ok">✓ Saved</span>}
    </div>
  );
}

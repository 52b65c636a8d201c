// The save row under a device's drafted fields.

import {ResultLine} from '../../ui/ResultLine';
import type {DeviceDraft} from './device_draft';

export function DraftSaveRow({draft}: {draft: DeviceDraft}) {
  return (
    <div className="settings-row">
      <button type="button" className="btn-secondary" disabled={!draft.dirty} onClick={draft.save}>
        Save
      </button>
      {draft.dirty && <span className="settings-muted">Unsaved changes</span>}
      {!draft.dirty && draft.saved && <ResultLine inline text="✓ Saved" tone="ok" announce="none" />}
    </div>
  );
}

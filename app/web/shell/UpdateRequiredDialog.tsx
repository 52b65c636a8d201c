// The full-screen block of a version too old to be safe, with the way to the download page in the
// desktop app. The manifest's note is outside text and shows as text.

import {config} from '../base/config';
import {APP_VERSION} from '../base/identity';
import {isDesktopShell} from '../platform/hosts';
import {openExternal} from '../platform/open_external';
import {useUpdateRequirement} from './frame_state';
import {GET_LATEST, runningVersion, UPDATE_REQUIRED, UPDATE_REQUIRED_NOTE} from './texts';

export function UpdateRequiredDialog() {
  const requirement = useUpdateRequirement();
  if (!requirement) return null;
  return (
    <div className="update-required" role="alertdialog" aria-modal="true" aria-labelledby="update-required-title">
      <h1 id="update-required-title">{UPDATE_REQUIRED}</h1>
      <p>{requirement.note !== '' ? requirement.note : UPDATE_REQUIRED_NOTE}</p>
      <p>{runningVersion(APP_VERSION, requirement.minimum)}</p>
      {isDesktopShell() && (
        <button type="button" className="btn-primary" onClick={() => void openExternal(config.downloadPageUrl)}>
          {GET_LATEST}
        </button>
      )}
    </div>
  );
}

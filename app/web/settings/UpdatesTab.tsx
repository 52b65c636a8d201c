// The Updates tab: the running and latest versions, the desktop updater, the way to report a
// problem, and the diagnostics bundle to copy for support.

import {type ReactNode, useState} from 'react';

import {config} from '../base/config';
import {APP_VERSION, BUILD_ID} from '../base/identity';
import {useAppUpdater} from '../platform/app_updater';
import {processorArchitecture} from '../platform/hosts';
import {openExternal} from '../platform/open_external';
import {ResultLine} from '../ui/ResultLine';
import {collectDiagnostics, type ShareResult, type SyncSummary, shareDiagnostics} from './diagnostics';
import {reportProblemUrl} from './updates';

const SHARE_LINES: Record<ShareResult, string> = {
  shared: 'Shared.',
  copied: 'Copied — paste it into your support ticket.',
  failed: 'Could not reach the clipboard. Select the text below and copy it.',
};

export function DiagnosticsBlock({uid, sync}: {uid: string | null; sync: () => SyncSummary | null}) {
  const [shown, setShown] = useState<string | null>(null);
  const [result, setResult] = useState<ShareResult | null>(null);
  const collect = () => collectDiagnostics({uid, arch: processorArchitecture(), sync: sync()});
  return (
    <div className="settings-block">
      <button
        type="button"
        className="btn-secondary"
        onClick={async () => {
          const text = collect();
          setShown(text);
          setResult(await shareDiagnostics(text));
        }}
      >
        📋 Copy diagnostics
      </button>
      {result && <ResultLine text={SHARE_LINES[result]} tone={result === 'failed' ? 'error' : 'ok'} />}
      <p className="settings-muted">
        The bundle holds the app's build, your devices and their recent events — no passwords, and not the vessel's
        location.
      </p>
      <button type="button" className="btn-secondary" onClick={() => setShown(collect())}>
        See what's included
      </button>
      {shown !== null && (
        <label className="form-label">
          Diagnostic bundle contents
          <textarea className="settings-bundle" readOnly value={shown} onFocus={(event) => event.target.select()} />
        </label>
      )}
    </div>
  );
}

export function UpdatesTab({
  uid,
  latest,
  sync,
}: {
  uid: string | null;
  latest: string | null;
  sync: () => SyncSummary | null;
}) {
  const updater = useAppUpdater();
  const newer = latest !== null && latest !== APP_VERSION;
  const build = BUILD_ID ? ` · build ${BUILD_ID}` : '';
  const arch = processorArchitecture();
  let updaterBlock: ReactNode;
  if (updater.status === 'available') {
    updaterBlock = (
      <button type="button" className="btn-primary" onClick={() => void updater.installUpdate()}>
        ⬇️ Download &amp; Install v{updater.version}
      </button>
    );
  } else if (updater.status === 'downloading' || updater.status === 'ready') {
    updaterBlock = <p>{updater.progressText}</p>;
  } else {
    updaterBlock = (
      <>
        {updater.status === 'install-error' && (
          <ResultLine text={`Update install failed: ${updater.error ?? ''}`} tone="error" announce="none" />
        )}
        <button
          type="button"
          className={newer ? 'btn-primary' : 'btn-secondary'}
          onClick={() => void openExternal(config.downloadPageUrl).catch(() => undefined)}
        >
          {newer ? '⬇️ Download Update' : '🔄 Get the latest build'}
        </button>
      </>
    );
  }
  return (
    <section className="glass-card">
      <h3>Software Updates</h3>
      {newer ? (
        <>
          <p>🎉 New Update Available!</p>
          <p>
            Version <strong>{latest}</strong> is ready to download.
          </p>
          <p className="settings-muted">
            You are currently running v{APP_VERSION}
            {build}
          </p>
        </>
      ) : (
        <>
          <p>
            Current Version: Saltwhistler v{APP_VERSION}
            {build}
          </p>
          {latest === APP_VERSION && <p>You are up to date!</p>}
        </>
      )}
      {updaterBlock}
      <div className="settings-block">
        <button
          type="button"
          className="btn-secondary"
          onClick={() => void openExternal(reportProblemUrl(APP_VERSION, arch)).catch(() => undefined)}
        >
          💬 Report a problem
        </button>
        <p className="settings-muted">Opens the account portal. Your app version is included automatically.</p>
      </div>
      <DiagnosticsBlock uid={uid} sync={sync} />
    </section>
  );
}

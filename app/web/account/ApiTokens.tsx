// The account's word on API tokens: a vessel's token is made, shown whole, copied, rotated and
// revoked in one place, the vessel's Integrations card (Settings → Notifications), where the cloud
// checks it. Tokens once made here were never checked by anything; any still listed can be revoked.

import '../settings/settings.css';

import {emitSettingsUpdated, emitWindowEvent} from '../base/events';
import {localStore} from '../base/storage';
import {useStoredText} from '../base/use_stored';
import {API_TOKENS_KEY, parseApiTokens, shortToken} from './account_lists';

export const TOKENS_LIVE_WITH_THE_VESSEL =
  'A token for Home Assistant or another tool belongs to one vessel: make it, copy it and revoke it on that vessel’s Integrations card, in Settings → Notifications.';
export const OLD_TOKENS =
  'Made here before tokens were checked by the cloud — nothing accepts them. Revoke them, and make a working one on the Integrations card.';

export function ApiTokens() {
  const tokens = parseApiTokens(useStoredText(API_TOKENS_KEY));
  const write = (list: typeof tokens) => {
    localStore.setText(API_TOKENS_KEY, JSON.stringify(list));
    emitSettingsUpdated();
  };
  return (
    <section className="glass-card">
      <h3>Integrations &amp; API tokens</h3>
      <p>{TOKENS_LIVE_WITH_THE_VESSEL}</p>
      <button type="button" className="btn-secondary" onClick={() => emitWindowEvent('navigate_view', 'notifications')}>
        Open Integrations
      </button>
      {tokens.length > 0 && (
        <>
          <p className="settings-muted">{OLD_TOKENS}</p>
          <ul className="settings-list">
            {tokens.map((entry) => (
              <li key={entry.token} className="settings-row">
                <span>{entry.label}</span>
                <code className="settings-mono">{shortToken(entry.token)}</code>
                <button
                  type="button"
                  className="btn-secondary"
                  onClick={() => write(tokens.filter((t) => t.token !== entry.token))}
                >
                  Revoke
                </button>
              </li>
            ))}
          </ul>
        </>
      )}
    </section>
  );
}

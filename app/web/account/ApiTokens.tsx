// API tokens the member creates for external integrations, kept on this device.

import '../settings/settings.css';

import {useState} from 'react';
import {emitSettingsUpdated} from '../base/events';
import {localStore} from '../base/storage';
import {useStoredText} from '../base/use_stored';
import {API_TOKENS_KEY, addApiToken, generateApiToken, parseApiTokens, shortToken} from './account_lists';

export function ApiTokens() {
  const tokens = parseApiTokens(useStoredText(API_TOKENS_KEY));
  const [label, setLabel] = useState('');
  const write = (list: typeof tokens) => {
    localStore.setText(API_TOKENS_KEY, JSON.stringify(list));
    emitSettingsUpdated();
  };
  const generate = () => {
    write(addApiToken(tokens, generateApiToken(), label, Date.now()));
    setLabel('');
  };
  return (
    <section className="glass-card">
      <h3>Integrations &amp; API tokens</h3>
      <p>
        Create a token for an external integration. Copy it now — store it in your integration's config. (Validation
        goes live with the integration endpoints.)
      </p>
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
      <div className="settings-row">
        <input
          className="form-input"
          aria-label="Token label"
          placeholder="Label (e.g. Home Assistant)"
          value={label}
          onChange={(event) => setLabel(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter') generate();
          }}
        />
        <button type="button" className="btn-primary" onClick={generate}>
          Generate
        </button>
      </div>
    </section>
  );
}

// The last card of the Notifications tab: the vessel's one webhook (an entry of its destination
// list) and its read token for outside tools, with Show, Copy, Rotate and Revoke.

import {useEffect, useRef, useState} from 'react';
import type {CloudCallOptions} from '../cloud/cloud_write';
import {LimitNote, TEXT_LIMITS} from '../ui/LimitNote';
import {ResultLine} from '../ui/ResultLine';
import {ALL_CATEGORY_KEYS} from '../vessel/alert_categories';
import {formatDate} from '../vessel/time';
import {
  createIntegrationToken,
  EMPTY_TOKEN_STATE,
  type IntegrationTokenState,
  readIntegrationToken,
  revokeIntegrationToken,
  rotateQuestion,
  scopeInfo,
  TOKEN_SCOPES,
  type TokenScope,
} from './integration_token';
import {
  addNotifyEndpoint,
  type NotifyEndpoint,
  normalizeWebhookUrl,
  removeNotifyEndpoint,
  templateLabel,
  WEBHOOK_TEMPLATES,
  type WebhookTemplate,
} from './notify_endpoints';

export const NEEDS_PUBLIC_HTTPS =
  'Needs a public https:// address — a private or local address is unreachable from the cloud, and http would send your alerts in the clear.';
export const COPY_REFUSED = 'Could not copy — select the token above and copy it manually.';
const REVOKE_QUESTION = 'Revoke this token? Anything using it stops reading immediately.';
const COPIED_MS = 2000;

export interface IntegrationsPanelProps {
  vid: string;
  /** The vessel's name, so the token's vessel is named where it is made. */
  vesselName: string;
  endpoints: readonly NotifyEndpoint[];
  onChange: (list: NotifyEndpoint[]) => void;
  canManage: boolean;
  cloud?: CloudCallOptions;
}

function WebhookBlock({endpoints, onChange, canManage}: Omit<IntegrationsPanelProps, 'vid' | 'vesselName' | 'cloud'>) {
  const [template, setTemplate] = useState<WebhookTemplate>('generic');
  const [url, setUrl] = useState('');
  const [error, setError] = useState('');
  const hook = endpoints.find((entry) => entry.channel === 'webhook');

  const save = () => {
    const normal = normalizeWebhookUrl(url);
    if (normal === null) {
      setError(NEEDS_PUBLIC_HTTPS);
      return;
    }
    const added = addNotifyEndpoint(endpoints, {
      channel: 'webhook',
      address: normal,
      label: templateLabel(template),
      categories: ALL_CATEGORY_KEYS,
      verified: true,
      template,
    });
    if (added.error !== null) {
      setError(added.error);
      return;
    }
    setUrl('');
    setError('');
    onChange(added.endpoints);
  };

  return (
    <div className="settings-block">
      <h4>Webhook</h4>
      <p>
        We POST to this address the moment an alert fires — and again when it clears, so an automation you switch on can
        switch itself off.
      </p>
      {hook ? (
        <div className="settings-row">
          <strong>{templateLabel(hook.template)}</strong> <span className="settings-mono">{hook.address}</span>
          {canManage && (
            <button
              type="button"
              className="btn-secondary"
              onClick={() => onChange(removeNotifyEndpoint(endpoints, hook.id))}
            >
              Remove
            </button>
          )}
        </div>
      ) : canManage ? (
        <div className="settings-row">
          <label className="form-label">
            Webhook format
            <select
              className="form-input"
              value={template}
              onChange={(event) => setTemplate(event.target.value as WebhookTemplate)}
            >
              {WEBHOOK_TEMPLATES.map((t) => (
                <option key={t.key} value={t.key}>
                  {t.label}
                </option>
              ))}
            </select>
          </label>
          <label className="form-label">
            Webhook URL
            <input
              maxLength={TEXT_LIMITS.url}
              className="form-input"
              type="url"
              placeholder="https://…"
              value={url}
              onChange={(event) => {
                setUrl(event.target.value);
                setError('');
              }}
              onKeyDown={(event) => {
                if (event.key === 'Enter') save();
              }}
            />
          </label>
          <LimitNote length={url.length} max={TEXT_LIMITS.url} />
          <button type="button" className="btn-primary" onClick={save}>
            Save
          </button>
        </div>
      ) : (
        <p>Only the owner and co-owners can change this vessel’s integration.</p>
      )}
      {error !== '' && <ResultLine text={error} tone="error" announce="alert" />}
    </div>
  );
}

function TokenBlock({
  vid,
  vesselName,
  canManage,
  cloud,
}: {
  vid: string;
  vesselName: string;
  canManage: boolean;
  cloud?: CloudCallOptions;
}) {
  const [state, setState] = useState<IntegrationTokenState>(EMPTY_TOKEN_STATE);
  const [scope, setScope] = useState<TokenScope>('read');
  const [revealed, setRevealed] = useState(false);
  const [copied, setCopied] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [asking, setAsking] = useState<'rotate' | 'revoke' | null>(null);
  const copiedTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => {
    if (!canManage || vid === '') return;
    let live = true;
    void readIntegrationToken(vid, cloud).then((answer) => {
      if (!live) return;
      if (answer.ok) {
        setState(answer.state);
        setError('');
      } else {
        setError(answer.error);
      }
    });
    return () => {
      live = false;
    };
  }, [vid, canManage, cloud]);

  useEffect(
    () => () => {
      if (copiedTimer.current) clearTimeout(copiedTimer.current);
    },
    [],
  );

  const create = async () => {
    setBusy(true);
    const answer = await createIntegrationToken(vid, scope, cloud);
    setBusy(false);
    if (!answer.ok) {
      setError(answer.error);
      return;
    }
    setState(answer.state);
    setRevealed(true);
    setError('');
  };

  const revoke = async () => {
    setBusy(true);
    const answer = await revokeIntegrationToken(vid, cloud);
    setBusy(false);
    if (!answer.ok) {
      setError(answer.error);
      return;
    }
    setState(EMPTY_TOKEN_STATE);
    setRevealed(false);
    setError('');
  };

  const copy = async () => {
    if (!state.token) return;
    try {
      await navigator.clipboard.writeText(state.token);
      setCopied(true);
      if (copiedTimer.current) clearTimeout(copiedTimer.current);
      copiedTimer.current = setTimeout(() => setCopied(false), COPIED_MS);
    } catch {
      setRevealed(true);
      setError(COPY_REFUSED);
    }
  };

  const confirm = () => {
    const what = asking;
    setAsking(null);
    if (what === 'rotate') void create();
    if (what === 'revoke') void revoke();
  };

  return (
    <div className="settings-block">
      <h4>Read API</h4>
      <p>
        A token lets Home Assistant — or anything else — read this vessel’s status, and do whatever else you allow
        below. It works on this vessel and no other.
      </p>
      <p className="settings-muted">
        Tokens do not expire. Keep this one as long as you like, and replace it whenever you want a new one — see
        “Rotate”.
      </p>
      {!canManage ? (
        <p>Only the owner and co-owners can see this vessel’s token.</p>
      ) : (
        <>
          <p>
            {`Vessel: ${vesselName} · ID `}
            <code>{vid}</code>
          </p>
          <label className="form-label">
            What this token may do
            <select
              className="form-input"
              value={scope}
              onChange={(event) => setScope(event.target.value as TokenScope)}
            >
              {TOKEN_SCOPES.map((s) => (
                <option key={s.scope} value={s.scope}>
                  {s.label}
                </option>
              ))}
            </select>
          </label>
          <p className="settings-muted">{scopeInfo(scope).description}</p>
          {state.token ? (
            <div className="settings-token">
              <p>
                Current token: <span>{scopeInfo(state.scope).label}</span>
              </p>
              <code className="settings-mono" data-testid="integration-token">
                {revealed ? state.token : `${state.token.slice(0, 9)}…`}
              </code>
              <div className="button-row">
                <button type="button" className="btn-secondary" onClick={() => setRevealed(!revealed)}>
                  {revealed ? 'Hide' : 'Show'}
                </button>
                <button type="button" className="btn-secondary" onClick={() => void copy()}>
                  {copied ? 'Copied' : 'Copy'}
                </button>
              </div>
              {state.createdAt !== null && <p className="settings-muted">Created {formatDate(state.createdAt)}</p>}
              <div className="button-row">
                <button type="button" className="btn-secondary" disabled={busy} onClick={() => setAsking('rotate')}>
                  Rotate
                </button>
                <button type="button" className="btn-secondary" disabled={busy} onClick={() => setAsking('revoke')}>
                  Revoke
                </button>
              </div>
            </div>
          ) : (
            <button type="button" className="btn-primary" disabled={busy} onClick={() => void create()}>
              Create token
            </button>
          )}
          {asking !== null && (
            <div className="settings-confirm" role="alertdialog" aria-label="Confirm">
              <p>{asking === 'rotate' ? rotateQuestion(state.scope, scope) : REVOKE_QUESTION}</p>
              <div className="button-row">
                <button type="button" className="btn-secondary" onClick={() => setAsking(null)}>
                  Cancel
                </button>
                <button type="button" className="btn-primary" onClick={confirm}>
                  OK
                </button>
              </div>
            </div>
          )}
          {error !== '' && <ResultLine text={error} tone="error" announce="alert" />}
        </>
      )}
    </div>
  );
}

export function IntegrationsPanel({vid, vesselName, endpoints, onChange, canManage, cloud}: IntegrationsPanelProps) {
  return (
    <section className="glass-card settings-integrations">
      <h3>Integrations</h3>
      <WebhookBlock endpoints={endpoints} onChange={onChange} canManage={canManage} />
      <TokenBlock vid={vid} vesselName={vesselName} canManage={canManage} cloud={cloud} />
      <p className="settings-muted">One integration per boat.</p>
    </section>
  );
}

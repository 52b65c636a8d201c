// The member's own channels: app, e-mail, messages and calls, with their categories.

import {useState} from 'react';
import {config} from '../../base/config';
import {emitWindowEvent} from '../../base/events';
import type {AccountDocument} from '../../cloud/account_document';
import {ALERT_CATEGORIES} from '../../vessel/alert_categories';
import {
  type Channel,
  findMemberEndpoint,
  type NotifyEndpoint,
  type OwnChannel,
  setOwnChannel,
  toggleOwnCategory,
} from '../notify_endpoints';

interface OwnRow {
  channel: Channel;
  icon: string;
  label: string;
  address: string | null;
  verified: boolean;
  sub: string;
}

export function MyNotifications({
  uid,
  email,
  account,
  endpoints,
  persist,
}: {
  uid: string | null;
  email: string | null;
  account: AccountDocument | null;
  endpoints: NotifyEndpoint[];
  persist: (list: NotifyEndpoint[]) => void;
}) {
  const [open, setOpen] = useState<Channel | null>(null);
  const messaging = account?.contact?.messaging === 'whatsapp' ? 'whatsapp' : 'sms';
  const mobile = account?.contact?.mobile || null;
  const mobileVerified = account?.contact?.verified.mobile === true;
  const rows: OwnRow[] = [
    {
      channel: 'push',
      icon: '📱',
      label: 'App notification',
      address: uid,
      verified: true,
      sub: uid ? 'This device and any others you sign in on' : 'Sign in to use this',
    },
    {
      channel: 'email',
      icon: '✉️',
      label: 'Email',
      address: email,
      verified: true,
      sub: email ?? 'No email address on your account',
    },
    {
      channel: messaging,
      icon: messaging === 'whatsapp' ? '🟢' : '💬',
      label: 'Messages',
      address: mobile,
      verified: mobileVerified,
      sub: mobile
        ? `${mobile} · ${messaging === 'whatsapp' ? 'WhatsApp' : 'SMS'}`
        : 'Add a mobile number in Account details',
    },
  ];
  const apply = (change: {endpoints: NotifyEndpoint[]; error: string | null}) => {
    // A refused change leaves the list as it was.
    if (change.error === null) persist(change.endpoints);
    return change.error === null;
  };
  return (
    <section className="glass-card">
      <h3>My notifications</h3>
      <p>The ways this boat reaches you, wherever you are.</p>
      {rows.map((row) => {
        const own: OwnChannel = {uid: uid ?? '', channel: row.channel, address: row.address, verified: row.verified};
        const entry = findMemberEndpoint(endpoints, uid, row.channel);
        const on = (entry?.categories.length ?? 0) > 0;
        const n = entry?.categories.length ?? 0;
        return (
          <div key={row.label} className="settings-block">
            <div className="settings-row">
              <span>{row.icon}</span>
              <strong>{row.label}</strong>
              <span className="settings-muted">{row.sub}</span>
              <input
                type="checkbox"
                aria-label={row.label}
                checked={on}
                disabled={!row.address || !uid}
                onChange={(event) => {
                  if (apply(setOwnChannel(endpoints, own, event.target.checked)) && event.target.checked)
                    setOpen(row.channel);
                }}
              />
              {on && (
                <button
                  type="button"
                  className="btn-secondary"
                  onClick={() => setOpen(open === row.channel ? null : row.channel)}
                >
                  {n === ALERT_CATEGORIES.length ? 'Everything' : `${n} of ${ALERT_CATEGORIES.length}`}{' '}
                  {open === row.channel ? '▴' : '▾'}
                </button>
              )}
              {on && entry?.verified !== true && (
                <span
                  className="status-chip"
                  title="This number hasn't confirmed yet — it won't receive alerts until it does."
                >
                  Awaiting confirmation
                </span>
              )}
            </div>
            {on && open === row.channel && (
              <ul className="settings-list">
                {ALERT_CATEGORIES.map((category) => (
                  <li key={category.key}>
                    <label>
                      <input
                        type="checkbox"
                        checked={entry?.categories.includes(category.key) ?? false}
                        onChange={(event) =>
                          apply(toggleOwnCategory(endpoints, own, category.key, event.target.checked))
                        }
                      />{' '}
                      {category.label} via {row.label}
                    </label>
                  </li>
                ))}
              </ul>
            )}
            {row.channel === 'sms' && (
              <p className="settings-muted">
                By turning on SMS you agree to receive automated alert texts from Saltwhistler at your verified number.
                Message frequency varies. Message and data rates may apply. Reply STOP to cancel or HELP for help.{' '}
                <a href={config.pages.privacyPolicyUrl} target="_blank" rel="noreferrer">
                  Privacy Policy
                </a>{' '}
                <a href={config.pages.termsUrl} target="_blank" rel="noreferrer">
                  Terms
                </a>
              </p>
            )}
            {row.channel !== 'push' && !row.address && (
              <p className="settings-muted">
                <button
                  type="button"
                  className="btn-secondary"
                  onClick={() => emitWindowEvent('navigate_view', 'account')}
                >
                  Account details
                </button>{' '}
                is where you add your mobile number and choose SMS or WhatsApp.
              </p>
            )}
          </div>
        );
      })}
    </section>
  );
}

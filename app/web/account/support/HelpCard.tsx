// The Help card: the guides and the community forum, each opened outside the app.

import {config} from '../../base/config';
import {isPhoneShell} from '../../platform/hosts';
import {openExternal} from '../../platform/open_external';

function ExternalLink({href, children}: {href: string; children: string}) {
  return (
    <button type="button" className="btn-secondary" onClick={() => void openExternal(href).catch(() => undefined)}>
      {children} ↗
    </button>
  );
}

export function HelpCard() {
  const forum = config.pages.forumUrl;
  return (
    <section className="glass-card">
      <h3>Help</h3>
      {!isPhoneShell() && (
        <div className="settings-row">
          <ExternalLink href={config.pages.gettingStartedUrl}>Getting started</ExternalLink>
          <ExternalLink href={config.pages.docsUrl}>Docs &amp; FAQ</ExternalLink>
        </div>
      )}
      <h4>Community forum</h4>
      <p>
        Where boaters compare installs, wiring and router setups, and vote on what gets built next. Signs in with your
        Saltwhistler account.
      </p>
      <div className="settings-row">
        <ExternalLink href={forum}>Open the forum</ExternalLink>
        <ExternalLink href={`${forum}/c/device-configs/5`}>Device configs</ExternalLink>
        <ExternalLink href={`${forum}/c/wiring-installs/6`}>Wiring &amp; installs</ExternalLink>
        {config.pages.roadmapTopicPath !== '' && (
          <ExternalLink href={`${forum}${config.pages.roadmapTopicPath}`}>Public roadmap</ExternalLink>
        )}
      </div>
    </section>
  );
}

// The tab bar: Vessel, Community (with the badge of conversations with something new) and Trips;
// a community-only user has no Vessel tab.

import {useUnreadConversations} from './frame_state';
import {openScreen} from './navigation';
import {conversationsBadge} from './texts';
import {FRAMES, TABS, type View} from './views';

export function TabBar({view, communityOnly}: {view: View; communityOnly: boolean}) {
  const unread = useUnreadConversations();
  const lit = FRAMES[view].tab;
  const tabs = communityOnly ? TABS.filter((tab) => tab.id !== 'systems') : TABS;
  return (
    <nav className="app-tab-bar" aria-label="Tabs">
      {tabs.map((tab) => (
        <button
          key={tab.id}
          type="button"
          className="app-tab"
          aria-current={tab.id === lit ? 'page' : undefined}
          onClick={() => openScreen(tab.id)}
        >
          <span aria-hidden="true">{tab.icon}</span>
          {tab.label}
          {tab.id === 'friends' && unread > 0 && (
            <span className="tab-badge" title={conversationsBadge(unread)}>
              {unread}
            </span>
          )}
        </button>
      ))}
    </nav>
  );
}

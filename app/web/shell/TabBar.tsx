// The tab bar: Vessel, Community (with the badge of conversations with something new) and Trips;
// a community-only user has no Vessel tab. Drawn by the theme's `tabbar`: translucent over the page,
// the active tab marked at its top.

import {useUnreadConversations} from './frame_state';
import {openScreen} from './navigation';
import {conversationsBadge} from './texts';
import {FRAMES, TABS, type View} from './views';

export function TabBar({view, communityOnly}: {view: View; communityOnly: boolean}) {
  const unread = useUnreadConversations();
  const lit = FRAMES[view].tab;
  const tabs = communityOnly ? TABS.filter((tab) => tab.id !== 'systems') : TABS;
  return (
    <nav className="tabbar" aria-label="Tabs">
      {tabs.map((tab) => (
        <button
          key={tab.id}
          type="button"
          className={tab.id === lit ? 'active' : undefined}
          aria-current={tab.id === lit ? 'page' : undefined}
          onClick={() => openScreen(tab.id)}
        >
          <span className="tab-icon" aria-hidden="true">
            {tab.icon}
          </span>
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

// "🔗 Share": copies a route's share link to the clipboard and says so for a few seconds. Not
// shown when the route has no link (no waypoints, or too many for one).

import {useEffect, useState} from 'react';

export const LINK_COPIED = 'Link copied';
export const COPY_REFUSED = 'Could not copy the link — copying to the clipboard was refused.';
export const SHARE_MESSAGE_MS = 6000;

export interface ShareButtonProps {
  label: string;
  /** The link, or null when the route cannot be shared. */
  link: string | null;
  /** Said after "Link copied." when given. */
  note?: string;
  clipboard?: Pick<Clipboard, 'writeText'> | undefined;
}

export function ShareButton({label, link, note, clipboard}: ShareButtonProps) {
  const [message, setMessage] = useState<string | null>(null);
  useEffect(() => {
    if (message === null) return;
    const timer = setTimeout(() => setMessage(null), SHARE_MESSAGE_MS);
    return () => clearTimeout(timer);
  }, [message]);
  if (link === null) return null;
  return (
    <span className="share-button">
      <button
        type="button"
        onClick={async () => {
          try {
            const board = clipboard ?? navigator.clipboard;
            if (!board) throw new Error('no clipboard');
            await board.writeText(link);
            setMessage(note ? `${LINK_COPIED}. ${note}` : LINK_COPIED);
          } catch {
            setMessage(COPY_REFUSED);
          }
        }}
      >
        {`🔗 ${label}`}
      </button>
      {message && <span role="status">{message}</span>}
    </span>
  );
}

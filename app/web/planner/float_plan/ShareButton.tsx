// "🔗 Share": copies a route's share link to the clipboard and says so for a few seconds; when the
// clipboard refuses, the link is shown, selected, to copy by hand until the next press. Not shown
// when the route has no link (no waypoints, or too many for one).

import {useEffect, useRef, useState} from 'react';

export const LINK_COPIED = 'Link copied';
export const COPY_REFUSED =
  'Could not copy the link — copying to the clipboard was refused. It is below, selected: copy it by hand.';
export const LINK_LABEL = 'Share link';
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
  const refused = message === COPY_REFUSED;
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (refused) field.current?.select();
  }, [refused]);
  useEffect(() => {
    // A link to copy by hand stays for as long as that takes.
    if (message === null || refused) return;
    const timer = setTimeout(() => setMessage(null), SHARE_MESSAGE_MS);
    return () => clearTimeout(timer);
  }, [message, refused]);
  if (link === null) return null;
  return (
    <span className="share-button">
      <button
        type="button"
        onClick={async () => {
          setMessage(null);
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
      {refused && (
        <input
          className="share-button-link"
          type="text"
          readOnly
          aria-label={LINK_LABEL}
          value={link}
          ref={field}
          onFocus={(event) => event.target.select()}
        />
      )}
    </span>
  );
}

// The messages of one conversation, day by day: each with its author and time, "Hide", and a
// report of someone else's message. A message's text is shown as text, line breaks kept.

import {authorLabel, type Message} from './messaging_model';
import {ReportButton} from './ReportDialog';

export function MessageList({
  threadId,
  messages,
  me,
  onHide,
}: {
  threadId: string;
  messages: Message[];
  me: {vid: string; uid: string | null};
  onHide: (message: Message) => void;
}) {
  let day = '';
  return (
    <ol className="plain-list community-messages">
      {messages.map((m) => {
        const thisDay = new Date(m.sentAt).toDateString();
        const heading = thisDay !== day;
        day = thisDay;
        return (
          <li key={m.id}>
            {heading && <h4 className="community-separator">{new Date(m.sentAt).toLocaleDateString()}</h4>}
            <p className="community-note">
              {authorLabel(m.vesselName, m.userName)} ·{' '}
              {new Date(m.sentAt).toLocaleTimeString([], {timeStyle: 'short'})}
            </p>
            <p className="community-text">{m.text}</p>
            <button
              type="button"
              className="btn-secondary"
              title="Hide this message from your view. It stays in everyone else's."
              onClick={() => onHide(m)}
            >
              Hide
            </button>
            {m.authorUid !== me.uid && (
              <ReportButton
                subject={{
                  what: 'message',
                  target: {type: 'message', threadId, messageId: m.id},
                  authorVid: m.authorVehicleId,
                  authorUid: m.authorUid,
                  name: m.vesselName || m.userName,
                }}
                me={me}
              />
            )}
          </li>
        );
      })}
    </ol>
  );
}

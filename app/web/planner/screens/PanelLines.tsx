// A panel's sentences as the planner's models give them: bold words, warning and muted tones,
// links opened outside the app, and lines that list under the one before.

import {openExternal} from '../../platform/open_external';
import type {PanelLine, Segment} from '../depth_check/texts';

function SegmentText({segment}: {segment: Segment}) {
  const className = segment.tone === 'warning' ? 'planner-warning' : undefined;
  if (segment.href) {
    const href = segment.href;
    return (
      <a
        href={href}
        className={className}
        onClick={(event) => {
          event.preventDefault();
          void openExternal(href);
        }}
      >
        {segment.text}
      </a>
    );
  }
  if (segment.bold) return <strong className={className}>{segment.text}</strong>;
  return className ? <span className={className}>{segment.text}</span> : segment.text;
}

const lineClass = (line: PanelLine) => (line.tone ? `planner-line planner-${line.tone}` : 'planner-line');

const segmentsOf = (line: PanelLine) =>
  line.segments.map((segment, index) => (
    // Segments never move within a line.
    // biome-ignore lint/suspicious/noArrayIndexKey: the position is the segment's identity
    <SegmentText key={index} segment={segment} />
  ));

export function PanelLines({lines}: {lines: readonly PanelLine[]}) {
  // Consecutive item lines make one list under the line before them.
  const groups: {line: PanelLine; items: PanelLine[]}[] = [];
  for (const line of lines) {
    const last = groups.at(-1);
    if (line.item && last) last.items.push(line);
    else groups.push({line, items: []});
  }
  return (
    <>
      {groups.map(({line, items}, index) => (
        // biome-ignore lint/suspicious/noArrayIndexKey: a panel's lines are rebuilt whole
        <div key={index}>
          <p className={lineClass(line)}>{segmentsOf(line)}</p>
          {items.length > 0 && (
            <ul>
              {items.map((item, itemIndex) => (
                // biome-ignore lint/suspicious/noArrayIndexKey: a panel's lines are rebuilt whole
                <li key={itemIndex} className={lineClass(item)}>
                  {segmentsOf(item)}
                </li>
              ))}
            </ul>
          )}
        </div>
      ))}
    </>
  );
}

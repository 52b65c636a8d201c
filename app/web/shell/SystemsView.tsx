// The vessel dashboard's frame: the row of sections this vessel shows and the chosen section.
// The sections' own content is the dashboard's (its Parts fill `SECTION_CONTENT` in mounts.tsx).

import {type CSSProperties, useMemo, useState} from 'react';

import {useStoredText} from '../base/use_stored';
import {useWindowEvent} from '../base/use_window_event';
import {
  readSectionChoices,
  SECTIONS,
  type SectionId,
  SYSTEMS_TABS_KEY,
  visibleSections,
} from '../vessel/systems_sections';
import {useVesselValue} from '../vessel/use_vessel_value';
import {isDevice} from '../vessel/vehicle_manager';
import {SECTION_CONTENT} from './mounts';

function devicesOf(text: string) {
  try {
    const list: unknown = JSON.parse(text);
    return Array.isArray(list) ? list.filter(isDevice) : [];
  } catch {
    return [];
  }
}

export function SystemsView({
  vid,
  section,
  onSection,
}: {
  vid: string;
  section: SectionId;
  onSection: (s: SectionId) => void;
}) {
  const devicesText = useVesselValue('lt_devices');
  const stored = useStoredText(SYSTEMS_TABS_KEY);
  const [, setRevision] = useState(0);
  useWindowEvent('systems_tabs_updated', () => setRevision((n) => n + 1));
  const shown = useMemo(
    () => visibleSections(devicesOf(devicesText), readSectionChoices(stored, vid), section),
    [devicesText, stored, vid, section],
  );
  const Content = section === 'water' ? undefined : SECTION_CONTENT[section];
  const Water = SECTION_CONTENT.water;
  const title = SECTIONS.find((s) => s.id === section)?.title ?? '';
  return (
    <section aria-label="Vessel">
      {/* One row that scrolls, faded at its ends, the open section underlined in its colour. */}
      <div className="subnav section-nav" role="tablist" aria-label="Sections">
        {SECTIONS.filter((s) => shown.includes(s.id)).map((s) => (
          <button
            key={s.id}
            type="button"
            role="tab"
            aria-selected={s.id === section}
            className={s.id === section ? 'active' : undefined}
            style={{'--tab-color': s.color} as CSSProperties}
            onClick={() => onSection(s.id)}
          >
            {`${s.icon} ${s.title}`}
          </button>
        ))}
      </div>
      {Water ? (
        <div hidden={section !== 'water'}>
          <Water />
        </div>
      ) : null}
      {section === 'water' && Water ? null : Content ? <Content /> : <h2>{title}</h2>}
    </section>
  );
}

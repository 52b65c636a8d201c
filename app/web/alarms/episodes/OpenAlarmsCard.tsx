// The open alarm episodes of the active vessel, on the Alerts screen: nothing while there are
// none, else "Open alarms (n)" and each episode as the crew sees it. It follows the active vessel.

import {useEffect, useState} from 'react';

import {useStoredText} from '../../base/use_stored';
import type {CloudCallOptions} from '../../cloud/cloud_write';
import {ACTIVE_VEHICLE_KEY} from '../../vessel/vessel_keys';
import {EpisodeView, type EpisodeViewProps} from './EpisodeView';
import type {AlarmEpisode, EpisodeRole} from './episode';
import {watchOpenEpisodes} from './episode_calls';
import {openAlarmsTitle} from './texts';

// The app's own list is always the crew's.
const CREW: EpisodeRole = 'crew';

export interface OpenAlarmsCardProps {
  cloud?: CloudCallOptions;
  blocked?: EpisodeViewProps['blocked'];
  onReport?: EpisodeViewProps['onReport'];
}

export function OpenAlarmsCard({cloud, blocked, onReport}: OpenAlarmsCardProps) {
  const vid = useStoredText(ACTIVE_VEHICLE_KEY) ?? '';
  const [open, setOpen] = useState<{vid: string; episodes: AlarmEpisode[]}>({vid, episodes: []});
  useEffect(() => {
    if (vid === '') return;
    return watchOpenEpisodes(vid, (episodes) => setOpen({vid, episodes}));
  }, [vid]);
  // A list of another vessel's, until this one's arrives, is none.
  const episodes = open.vid === vid ? open.episodes : [];
  if (vid === '' || episodes.length === 0) return null;
  return (
    <section className="glass-card" aria-label={openAlarmsTitle(episodes.length)}>
      <h2>{openAlarmsTitle(episodes.length)}</h2>
      {episodes.map((episode) => (
        <EpisodeView
          key={episode.id}
          episode={episode}
          role={CREW}
          vid={vid}
          cloud={cloud}
          blocked={blocked}
          onReport={onReport}
        />
      ))}
    </section>
  );
}

// Whether the cloud is out of reach: from the feed's first failed connection until it is ready
// again. The tries in between (connecting once more) do not count as reached, so the line does not
// blink with every retry; a page paused while hidden or a feed never started is not lost.

import {useEffect, useState} from 'react';

import type {FeedStatus} from '../cloud/feed/feed';

export function useCloudLost(status: FeedStatus): boolean {
  const [lost, setLost] = useState(false);
  useEffect(() => {
    if (status === 'backoff') setLost(true);
    else if (status !== 'connecting') setLost(false);
  }, [status]);
  return lost;
}

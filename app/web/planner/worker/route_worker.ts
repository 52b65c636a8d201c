// The routing worker's entry: a multi-second search runs here, so alarms and the screens stay live.

import {serveRouting} from './routing_service';

serveRouting(self as unknown as import('./protocol').PortLike);

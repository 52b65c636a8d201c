// The place service's calls over the fake cloud: a call it does not offer yet.

import {expect, it} from 'vitest';

import {cloud, layHomePortCloud} from '../../testing/community_home_port';
import {NOT_YET_OFFERED} from '../frame/service_call';
import {grantWatch} from './places_api';

layHomePortCloud();

it('a grant the service does not know yet reads as the next server update', async () => {
  await expect(grantWatch('v1', 'm1', ['flood'], undefined, {workerBase: cloud.origin})).rejects.toThrow(
    NOT_YET_OFFERED,
  );
});

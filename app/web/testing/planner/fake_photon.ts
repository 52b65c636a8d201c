// A stand-in for the Photon geocoder's /api: places from a fixture list matched by a word of the
// query, the request's parameters and headers recorded, error answers on demand.

import {type FakeAnswer, json, LoopbackServer} from './loopback_server';

export interface PhotonFixture {
  lat: number;
  lon: number;
  properties: Record<string, unknown>;
}

export class FakePhoton {
  readonly requests: {query: URLSearchParams; userAgent: string | undefined}[] = [];
  private next: FakeAnswer[] = [];

  private constructor(
    private readonly server: LoopbackServer,
    public places: PhotonFixture[],
  ) {}

  static async start(places: PhotonFixture[] = []): Promise<FakePhoton> {
    let fake: FakePhoton | undefined;
    const server = await LoopbackServer.start((request) => {
      fake!.requests.push({query: request.query, userAgent: request.headers['user-agent']});
      const forced = fake!.next.shift();
      if (forced) return forced;
      if (request.path !== '/api') return json({message: 'not found'}, 404);
      const q = (request.query.get('q') ?? '').toLowerCase();
      const limit = Number(request.query.get('limit') ?? 10);
      const found = fake!.places.filter((p) =>
        q.split(' ').some((word) =>
          String(p.properties.name ?? p.properties.street ?? '')
            .toLowerCase()
            .includes(word),
        ),
      );
      return json({
        type: 'FeatureCollection',
        features: found.slice(0, limit).map((p) => ({
          type: 'Feature',
          geometry: {type: 'Point', coordinates: [p.lon, p.lat]},
          properties: p.properties,
        })),
      });
    });
    fake = new FakePhoton(server, places);
    return fake;
  }

  get origin(): string {
    return this.server.origin;
  }

  /** The next requests get these answers. */
  answerNext(...answers: FakeAnswer[]): void {
    this.next.push(...answers);
  }

  close(): Promise<void> {
    return this.server.close();
  }
}

import react from '@vitejs/plugin-react';
import {defineConfig} from 'vitest/config';

// The planner's remote hosts in tests: loopback only. A test that forgets to name its fake gets a
// refused connection, never the real service.
const TEST_PLANNER_HOSTS = {
  VITE_CLOUD_API_BASE: 'http://127.0.0.1:9',
  VITE_ENC_DIRECT_HOST: 'http://127.0.0.1:9',
  VITE_PHOTON_HOST: 'http://127.0.0.1:9',
};

// Times in the unit tests are checked against a zone with a half-hour offset, so that a test that
// forgets the vessel's zone cannot pass by accident on a machine in UTC.
const TEST_ZONE = 'America/St_Johns';

export default defineConfig({
  // Relative asset addresses: the same build is served from the desktop app's own origin and, by
  // the hub, from the root of its LAN address.
  base: './',
  plugins: [react()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The desktop app embeds every file; one folder of hashed assets keeps its table flat.
    assetsDir: 'assets',
  },
  test: {
    projects: [
      {
        extends: true,
        test: {
          name: 'unit',
          environment: 'jsdom',
          include: ['{platform,shell,styles,vessel,cloud,planner}/**/*.test.{ts,tsx}'],
          setupFiles: ['testing/unit_setup.ts'],
          env: {TZ: TEST_ZONE, ...TEST_PLANNER_HOSTS},
        },
      },
      {
        extends: true,
        test: {
          name: 'node',
          environment: 'node',
          include: ['testing/**/*.test.ts'],
        },
      },
      {
        extends: true,
        test: {
          name: 'browser',
          environment: 'node',
          include: ['browser_test/**/*.test.ts'],
          testTimeout: 60000,
          hookTimeout: 60000,
          // One Chromium at a time: the files share no state, but each browser is heavy.
          fileParallelism: false,
        },
      },
    ],
  },
});

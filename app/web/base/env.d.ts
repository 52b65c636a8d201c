// The build settings that base/config.ts reads, as Vite hands them in.

interface ImportMetaEnv {
  readonly VITE_WORKER_URL?: string;
  readonly VITE_UPDATE_MANIFEST_URL?: string;
  readonly VITE_DOWNLOAD_PAGE_URL?: string;
  readonly VITE_ENC_DIRECT_HOST?: string;
  readonly VITE_PHOTON_HOST?: string;
  readonly VITE_PRODUCT_WEB_ADDRESS?: string;
  readonly VITE_NYS_CANALS_INFO_URL?: string;
  readonly VITE_OSM_TILE_HOST?: string;
  readonly VITE_AUTH_EMULATOR?: string;
  readonly VITE_AUTH_API_KEY?: string;
  readonly VITE_AUTH_DOMAIN?: string;
  readonly VITE_AUTH_PROJECT_ID?: string;
  readonly VITE_AUTH_STORAGE_BUCKET?: string;
  readonly VITE_AUTH_MESSAGING_SENDER_ID?: string;
  readonly VITE_AUTH_APP_ID?: string;
  readonly VITE_GOOGLE_WEB_CLIENT_ID?: string;
  readonly VITE_APPLE_SERVICE_ID?: string;
  readonly VITE_DEMO_EMAIL?: string;
  readonly VITE_DEMO_PASSWORD?: string;
  readonly VITE_TEST_EMAIL_DOMAIN?: string;
  readonly VITE_ROUTER_OS_RELEASES?: string;
  readonly VITE_ROUTER_OS_RELEASE_KEY?: string;
  readonly VITE_ROUTER_OS_RELEASE_KEY_ID?: string;
}

// The build settings that base/config.ts reads, as Vite hands them in.

interface ImportMetaEnv {
  readonly VITE_CLOUD_API_BASE?: string;
  readonly VITE_UPDATE_MANIFEST_URL?: string;
  readonly VITE_DOWNLOAD_PAGE_URL?: string;
  readonly VITE_ENC_DIRECT_HOST?: string;
  readonly VITE_PHOTON_HOST?: string;
  readonly VITE_PRODUCT_WEB_ADDRESS?: string;
  readonly VITE_NYS_CANALS_INFO_URL?: string;
}

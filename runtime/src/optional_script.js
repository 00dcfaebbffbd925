/**
 * Adds the script at the URL to the page when it exists and is JavaScript; any failure just means there is
 * nothing to load.
 * @param {string} url
 * @returns {Promise<void>}
 */
export async function loadOptionalScript(url) {
  try {
    const response = await fetch(url, { method: "HEAD" });
    if (!response.ok) return;
    if (!(response.headers.get("Content-Type") ?? "").includes("javascript")) return;
    const script = document.createElement("script");
    script.src = url;
    document.head.appendChild(script);
  } catch {
    // Optional by definition.
  }
}

# Restart coordinator of an Orvane Lumetra update. The running application copies this script
# into the staging folder as coordinator.ps1, writes plan.json beside it and starts it there
# with Windows PowerShell; everything happens in the user's own account, without elevation.
#   1. read plan.json (installation, parentPid, version) from the working folder;
#   2. create coordinator-ready, which lets the application exit;
#   3. wait for the application (parentPid) to end;
#   4. copy the staged release (app\) over the installation;
#   5. start the new version with ORVANE_UPDATE_READY naming a file it writes its version into,
#      and remove the staging folder once that file holds the planned version.
# No backup is kept: a copy that fails leaves the staging folder, so the release can be copied by
# hand or offered again.
$ErrorActionPreference = 'Stop'
$staging = (Get-Location).Path
$plan = Get-Content -Raw -LiteralPath (Join-Path $staging 'plan.json') | ConvertFrom-Json
New-Item -ItemType File -Force -Path (Join-Path $staging 'coordinator-ready') | Out-Null

$parent = Get-Process -Id $plan.parentPid -ErrorAction SilentlyContinue
if ($parent) { $parent.WaitForExit(120000) | Out-Null }

Copy-Item -Path (Join-Path $staging 'app\*') -Destination $plan.installation -Recurse -Force

$marker = Join-Path $staging 'update-ready'
$env:ORVANE_UPDATE_READY = $marker
Start-Process -FilePath (Join-Path $plan.installation 'orvane_lumetra.exe') -WorkingDirectory $plan.installation

for ($i = 0; $i -lt 120; $i++) {
  Start-Sleep -Milliseconds 500
  if ((Test-Path -LiteralPath $marker) -and ((Get-Content -Raw -LiteralPath $marker) -eq $plan.version)) {
    Set-Location -LiteralPath $plan.installation
    Remove-Item -LiteralPath $staging -Recurse -Force -ErrorAction SilentlyContinue
    break
  }
}

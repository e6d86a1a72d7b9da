procedure Outer;
  procedure Hidden;
  begin
    Print('hidden');
  end;
begin
  Hidden;
end;

begin
  Outer;
  Hidden;
end.
